// The built golden_live as the suite's end-to-end tests start it: given arguments and settings,
// backtraces off, both output streams kept as text.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace golden_live::testing {

// What one run of the program left: its exit code and both streams.
struct GoldenLiveResult {
    int exit_code;  // -2 when the program could not be run (the test has failed then)
    std::string out;
    std::string err;
};

// Runs GL_GOLDEN_LIVE with `arguments` (its own path not included) and `environment` on top of
// this process's, GOLDEN_TEST_BACKTRACE=0 added.
GoldenLiveResult run_golden_live(std::vector<std::string> arguments,
                                 std::vector<std::pair<std::string, std::string>> environment);

}  // namespace golden_live::testing
