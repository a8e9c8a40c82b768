/*
 * Converts between the 20-character UTC stamp and sys_seconds. Parsing checks the separators at
 * fixed offsets, reads each numeric field with read_digits, and range-checks the clock fields;
 * year_month_day::ok then rejects impossible dates. Formatting splits the time into its day and
 * the time within that day, then prints them with snprintf.
 */
#include "kro_stand_in/utc_time.h"

#include <array>
#include <cstdio>

namespace kro {

namespace {

// The number in text[position, position + width), when those characters are all decimal digits.
std::optional<int> read_digits(std::string_view text, std::size_t position, std::size_t width) {
    // Widths are at most 4, so the value stays below 10000 and cannot overflow an int.
    int value = 0;
    // The caller checks the length first, so every index read lies within the 20 characters.
    for (std::size_t i = position; i < position + width; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::optional<UtcSeconds> parse_utc_stamp(std::string_view text) {
    using namespace std::chrono;
    constexpr std::size_t stamp_length = 20;
    if (text.size() != stamp_length || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    const auto year_value = read_digits(text, 0, 4);
    const auto month_value = read_digits(text, 5, 2);
    const auto day_value = read_digits(text, 8, 2);
    const auto hour_value = read_digits(text, 11, 2);
    const auto minute_value = read_digits(text, 14, 2);
    const auto second_value = read_digits(text, 17, 2);
    if (!year_value || !month_value || !day_value || !hour_value || !minute_value || !second_value) {
        return std::nullopt;
    }
    // year_month_day validates only the date, so the clock fields are bounded here; a seconds
    // field of 60 is refused.
    if (*hour_value > 23 || *minute_value > 59 || *second_value > 59) return std::nullopt;
    const year_month_day date{year{*year_value}, month{static_cast<unsigned>(*month_value)},
                              day{static_cast<unsigned>(*day_value)}};
    // Example: February 29 in a year that is not a leap year makes ok() false, so the stamp is
    // refused.
    if (!date.ok()) return std::nullopt;
    return sys_days{date} + hours{*hour_value} + minutes{*minute_value} + seconds{*second_value};
}

std::string format_utc_stamp(UtcSeconds time) {
    using namespace std::chrono;
    // floor rather than a truncating cast, so a time before the epoch falls on the start of its
    // own day and the time of day stays non-negative for hh_mm_ss.
    const auto day_start = floor<days>(time);
    const year_month_day date{day_start};
    const hh_mm_ss clock{time - day_start};
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return buffer.data();
}

}  // namespace kro
