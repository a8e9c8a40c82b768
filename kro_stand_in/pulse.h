// The pulse: a beat shared by every agent that waits with the same period. Pulses fall on the
// whole multiples of the period counted from the Unix epoch, so that agents started at different
// moments wake together without talking to each other.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "kro_stand_in/utc_time.h"

namespace kro {

constexpr std::chrono::seconds minimum_pulse_period{60};
constexpr std::chrono::seconds maximum_pulse_period{24 * 60 * 60};

// A period written as decimal seconds: digits only, no sign. Nothing for other text or a number
// too large to hold; the range is checked by the caller against the limits above.
std::optional<std::chrono::seconds> parse_pulse_period(std::string_view text);

// The time of the next pulse strictly after `now`, so a wait is never zero: in (now, now + period].
UtcSeconds next_pulse(UtcSeconds now, std::chrono::seconds period);

}  // namespace kro
