// How long ago something happened, in the words the picker shows: "3 hours ago", "1 day ago".
#pragma once

#include <chrono>
#include <string>

namespace kro {

// The age in its largest whole unit, rounded down: under a minute "less than a minute ago", then
// minutes, hours and days ("1 minute ago", "59 minutes ago", "23 hours ago", "45 days ago").
// A negative age (a clock that ran ahead) is "in the future".
std::string describe_age(std::chrono::seconds age);

}  // namespace kro
