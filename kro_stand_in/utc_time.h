// UTC times in the timestamp form the tool's files use: "%Y-%m-%dT%H:%M:%SZ", whole seconds.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kro {

using UtcSeconds = std::chrono::sys_seconds;

// Reads exactly "YYYY-MM-DDTHH:MM:SSZ" (20 characters, a real calendar date, hours 00 to 23,
// minutes and seconds 00 to 59). Anything else, a fraction or an offset included, gives nothing.
std::optional<UtcSeconds> parse_utc_stamp(std::string_view text);

// The time in the same form; years outside 0000 to 9999 are not supported.
std::string format_utc_stamp(UtcSeconds time);

}  // namespace kro
