// The 14 tool invocations of the suite's cases, prepared the way the cases prepare them: each in a
// sandbox home of its own with the same fixtures, arguments and working directory. Lets a
// benchmark run the tool bare, without the harness around it.
#pragma once

#include <string>
#include <vector>

#include "tests/golden_live/live_command.h"
#include "tests/golden_live/sandbox_home.h"

namespace golden_live::bench {

struct PreparedInvocation {
    std::string case_name;
    SandboxHome home;  // removed with everything the tool left in it when released
    LiveCommand command;
};

// One per case, in the registry's order. Seeding failures throw harness::CaseFailure.
std::vector<PreparedInvocation> prepare_suite_invocations();

// One line for `xargs -L1 env`: an optional "-C <working directory>", the three environment
// settings, the program and its arguments, each item in single quotes.
std::string xargs_env_line(const harness::Command& request);

}  // namespace golden_live::bench
