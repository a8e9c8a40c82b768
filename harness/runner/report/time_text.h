// How the reports write durations.
#pragma once

#include <string>

#include "runner/run_options.h"

namespace harness {

// Whole seconds plus nanoseconds / 10^9.
double seconds(Duration duration);
// Seconds with three decimals and "s": 0.012s.
std::string case_time_text(Duration duration);
// Seconds with three decimals, rounded to the millisecond, without a unit: 0.012.
std::string seconds_with_milliseconds(Duration duration);
// Seconds with two decimals and "s": 3.21s.
std::string suite_time_text(Duration duration);

}  // namespace harness
