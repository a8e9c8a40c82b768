/*
 * Starts the built golden_live program through harness::run_command, with its own path as the
 * first argument and GOLDEN_TEST_BACKTRACE=0 added to the given environment. It returns the exit
 * code and both output streams as text.
 */
#include "unittests/suite/golden_live_run.h"

#include <gtest/gtest.h>

#include "harness/error.h"
#include "harness/process.h"
#include "harness/text.h"

namespace golden_live::testing {

GoldenLiveResult run_golden_live(std::vector<std::string> arguments,
                                 std::vector<std::pair<std::string, std::string>> environment) {
    harness::Command request;
    request.program = GL_GOLDEN_LIVE;
    // The first argument is the program's own path, as a shell would pass it.
    request.arguments = {GL_GOLDEN_LIVE};
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    request.environment = std::move(environment);
    request.environment.emplace_back("GOLDEN_TEST_BACKTRACE", "0");
    auto result = harness::run_command(request);
    if (!result) {
        ADD_FAILURE() << result.error().message();
        // The failure is recorded without stopping the test; -2 marks the run that never happened.
        return {-2, {}, {}};
    }
    const harness::ExitStatus status = result->status;
    // A signalled run becomes -1, the code the golden checks refuse to bless.
    return {status.kind() == harness::ExitStatus::Kind::Signalled ? -1 : status.code(),
            std::string(harness::as_chars(result->stdout_bytes)), std::string(harness::as_chars(result->stderr_bytes))};
}

}  // namespace golden_live::testing
