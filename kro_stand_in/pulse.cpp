/*
 * Parses a pulse period and finds the next pulse by flooring the time since the epoch to whole
 * periods, then stepping one period on.
 */
#include "kro_stand_in/pulse.h"

#include <charconv>

namespace kro {

std::optional<std::chrono::seconds> parse_pulse_period(std::string_view text) {
    // A leading digit is required because from_chars would otherwise accept a minus sign.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return std::chrono::seconds{value};
}

UtcSeconds next_pulse(UtcSeconds now, std::chrono::seconds period) {
    const auto since_epoch = now.time_since_epoch();
    // Floor division, so that times before the epoch fall on the same grid.
    auto beats = since_epoch / period;
    // Example: at -30 s with a period of 60, the division gives 0 and the remainder -30, so beats
    // becomes -1 and the pulse falls at 0.
    if (since_epoch % period < std::chrono::seconds::zero()) --beats;
    return UtcSeconds{(beats + 1) * period};
}

}  // namespace kro
