/*
 * Turns durations into the reports' seconds texts. A double is built from the whole seconds plus
 * the leftover nanoseconds, then written with fixed decimals, with or without a unit.
 */
#include "runner/report/time_text.h"

#include <chrono>

#include "harness/text.h"

namespace harness {

double seconds(Duration duration) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
    const auto nanos = duration - whole;
    return static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
}

std::string case_time_text(Duration duration) { return fixed_decimals(seconds(duration), 3) + "s"; }

std::string seconds_with_milliseconds(Duration duration) {
    const auto millis = std::chrono::round<std::chrono::milliseconds>(duration).count();
    // The remainder is padded to three digits: 1005 ms gives "5", padded to "005", so the text is
    // "1.005".
    const auto fraction = std::to_string(millis % 1000);
    return std::to_string(millis / 1000) + "." + std::string(3 - fraction.size(), '0') + fraction;
}

std::string suite_time_text(Duration duration) { return fixed_decimals(seconds(duration), 2) + "s"; }

}  // namespace harness
