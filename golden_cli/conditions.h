// The conditions of a case: programs it needs on PATH, the platforms it runs on and variables that
// must be set. A case whose conditions do not hold is not run but reported ignored with the reason,
// so that a CI log shows why ("requires sqlite3").
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/settings.h"
#include "platform/system_conventions.h"

namespace golden_cli {

// Empty lists: no condition.
struct Conditions {
    std::vector<std::string> programs;   // each found on PATH
    std::vector<std::string> platforms;  // "posix" or "windows": the case runs on any one of them
    std::vector<std::string> variables;  // each set and not empty
};

// Why the case may not run, for its ignore message: "requires sqlite3", "requires sqlite3 and jq",
// "requires the platform windows", "requires the variable DISPLAY". Programs are found on
// `environment`'s PATH (with PATHEXT on Windows) as a command's first word is; variables are read
// from it too, and `platform` is the one the case would run on; none when every condition holds.
// The first condition that fails gives the reason; a list names every missing entry of it.
std::optional<std::string> unmet_condition(const Conditions& conditions, const harness::settings::Lookup& environment,
                                           std::string_view platform = harness::platform::platform_name());

}  // namespace golden_cli
