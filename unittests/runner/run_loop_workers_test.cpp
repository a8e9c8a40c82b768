// The order in which one or several workers run the cases, and the case threads: their stack
// size, a refusal to start one, and a thread that fails after its case reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "runner/case_stack.h"
#include "toolkit/failure_report.h"
#include "unittests/platform/test_environment.h"
#include "unittests/runner/run_loop_fixture.h"

namespace harness::testing {
namespace {

// With one worker each case finishes before the next starts, and the report's settings show a
// single worker. The tally holds a time and counts the failure without any error line.
TEST_F(RunLoopTest, OneWorkerRunsCasesStrictlyOneAfterAnother) {
    const TestCase registry[] = {make_case("a", passes), make_case("b", fails_check), make_case("c", passes)};
    EXPECT_EQ(run(registry, workers(1)), failure_exit_status);
    const std::vector<std::string> expected = {"suite 3",           "started a", "finished a ok", "started b",
                                               "finished b failed", "started c", "finished c ok", "end"};
    EXPECT_EQ(recording.events, expected);
    EXPECT_FALSE(recording.settings.multi_worker);
    const RunTally& tally = *recording.final_tally;
    EXPECT_EQ(tally.total, 3u);
    EXPECT_EQ(tally.passed, 2u);
    EXPECT_EQ(tally.failed, 1u);
    EXPECT_EQ(tally.filtered_out, 0u);
    ASSERT_TRUE(tally.exec_time);
    EXPECT_TRUE(error_lines.empty());
}

TEST_F(RunLoopTest, SeveralWorkersStartAndFinishEveryCaseOnce) {
    std::vector<TestCase> registry;
    const char* names[] = {"c0", "c1", "c2", "c3", "c4", "c5", "c6"};
    // Each case writes through both standard output and print. The check on output below shows
    // both are captured per case, in order.
    for (const char* name : names) registry.push_back(make_case(name, prints_then_passes));
    EXPECT_EQ(run(registry, workers(3)), 0);
    EXPECT_TRUE(recording.settings.multi_worker);
    ASSERT_EQ(recording.events.front(), "suite 7");
    ASSERT_EQ(recording.events.back(), "end");
    for (const char* name : names) {
        const auto started =
            std::find(recording.events.begin(), recording.events.end(), std::string("started ") + name);
        const auto done =
            std::find(recording.events.begin(), recording.events.end(), std::string("finished ") + name + " ok");
        ASSERT_NE(started, recording.events.end()) << name;
        ASSERT_NE(done, recording.events.end()) << name;
        EXPECT_LT(started, done) << name;
        // A case started twice would appear twice in the events.
        EXPECT_EQ(std::count(recording.events.begin(), recording.events.end(), *started), 1);
        EXPECT_EQ(finished(name).output, "to cout\nto print\n");
    }
    // Cases are handed over in selection order.
    std::vector<std::string> started_order;
    for (const auto& event : recording.events) {
        if (event.starts_with("started ")) started_order.push_back(event.substr(8));
    }
    // The names c0 to c6 sort in registry order, so a sorted start order means the cases were
    // handed over in selection order even with three workers.
    EXPECT_TRUE(std::is_sorted(started_order.begin(), started_order.end()));
    EXPECT_EQ(recording.final_tally->passed, 7u);
}

// Prints the name of the thread it runs on, so the case's captured output shows which thread ran
// it.
BodyResult names_its_thread() {
    print(current_thread_name());
    return std::nullopt;
}

// The starter always fails with the thread-limit error. The run does not stop: each case runs on
// the main thread instead, still sees its own name as the thread name, and b's failure output
// names it as thread 'b'. No error line is printed for the refusal.
TEST_F(RunLoopTest, AtTheThreadLimitCasesRunOnTheMainThread) {
    hooks.start_thread = [](const std::string&, std::size_t,
                            std::function<void()>) -> Expected<platform::NativeThread> {
        return os_error(thread_limit_error().code);
    };
    const TestCase registry[] = {make_case("a", names_its_thread), make_case("b", fails_at_once)};
    EXPECT_EQ(run(registry, workers(2)), failure_exit_status);
    EXPECT_EQ(finished("a").outcome.kind, OutcomeKind::Ok);
    EXPECT_EQ(finished("a").output, "a");
    EXPECT_NE(finished("b").output.find("thread 'b' ("), std::string::npos);
    EXPECT_TRUE(error_lines.empty());
}

// Any refusal other than the thread limit ends the run with failure status. It prints one error
// line made of the system message and the OS error code.
TEST_F(RunLoopTest, AnyOtherThreadRefusalStopsTheRun) {
    hooks.start_thread = [](const std::string&, std::size_t,
                            std::function<void()>) -> Expected<platform::NativeThread> {
        return os_error(not_permitted_error().code);
    };
    const TestCase registry[] = {make_case("a", passes)};
    EXPECT_EQ(run(registry, workers(1)), failure_exit_status);
    const SystemError refused = not_permitted_error();
    ASSERT_EQ(error_lines.size(), 1u);
    EXPECT_EQ(error_lines[0], "error: failed to spawn thread to run test: " + refused.message + " (os error " +
                                  std::to_string(refused.code) + ")");
}

TEST_F(RunLoopTest, AThreadThatFailsAfterReportingSuccessTurnsTheSuccessIntoAFailure) {
    // The wrapper lets the case body return and send its result, then throws from the thread.
    hooks.start_thread = [](const std::string& name, std::size_t size, std::function<void()> body) {
        return platform::start_native_thread(name, size, [body = std::move(body)] {
            body();
            throw std::runtime_error("after the result was sent");
        });
    };
    const TestCase registry[] = {make_case("passes_then_its_thread_fails", passes),
                                 make_case("fails_then_its_thread_fails", fails_at_once)};
    EXPECT_EQ(run(registry, workers(1)), failure_exit_status);
    // A thread that fails after its case reported success turns the pass into a failure with this
    // message. A case that already failed stays a plain failure.
    EXPECT_EQ(finished("passes_then_its_thread_fails").outcome.kind, OutcomeKind::FailedWithMessage);
    EXPECT_EQ(finished("passes_then_its_thread_fails").outcome.message, "panicked after reporting success");
    EXPECT_EQ(finished("fails_then_its_thread_fails").outcome.kind, OutcomeKind::Failed);
}

TEST_F(RunLoopTest, CaseThreadsGetTheStackSizeSetting) {
    std::vector<std::size_t> sizes;
    hooks.start_thread = [&](const std::string& name, std::size_t size, std::function<void()> body) {
        sizes.push_back(size);
        return platform::start_native_thread(name, size, std::move(body));
    };
    const TestCase registry[] = {make_case("a", passes)};
    // The environment persists between the two runs: the first run, with no setting, gets the 2
    // MiB default (2097152), and the second gets the 4194304 asked for.
    run(registry, workers(1));
    environment["GOLDEN_TEST_MIN_STACK"] = "4194304";
    run(registry, workers(1));
    const std::vector<std::size_t> expected = {2 * 1024 * 1024, 4194304};
    EXPECT_EQ(sizes, expected);
}

// Below the floor a case would overflow its stack: the size is raised to the floor; beyond what a
// thread can be given it is lowered to the ceiling. A value that is not a whole decimal number
// leaves the default. None of them stops the run.
TEST_F(RunLoopTest, AStackSettingIsHeldBetweenTheFloorAndTheCeilingAndANonNumberLeavesTheDefault) {
    // These asserts keep the rows' bounds ordered, so "floor plus one" and "ceiling minus one"
    // fall strictly inside the allowed range.
    static_assert(least_case_stack_size < default_case_stack_size);
    static_assert(default_case_stack_size < most_case_stack_size);
    struct Row {
        std::string setting;
        std::size_t expected;
    };
    // Only whole decimal digits count, and a leading "+" is accepted. Empty text, a sign of "-",
    // an exponent and a value too large to parse all leave the default. 18446744073709551615, the
    // largest 64-bit unsigned value, still parses and is lowered to the ceiling.
    const Row rows[] = {
        {"0", least_case_stack_size},
        {"1", least_case_stack_size},
        {"16384", least_case_stack_size},
        {"65536", least_case_stack_size},
        {std::to_string(least_case_stack_size - 1), least_case_stack_size},
        {std::to_string(least_case_stack_size), least_case_stack_size},
        {std::to_string(least_case_stack_size + 1), least_case_stack_size + 1},
        {"+8388608", 8388608},
        {"", default_case_stack_size},
        {"abc", default_case_stack_size},
        {"-1", default_case_stack_size},
        {"1e6", default_case_stack_size},
        {"99999999999999999999999", default_case_stack_size},
        {std::to_string(most_case_stack_size - 1), most_case_stack_size - 1},
        {std::to_string(most_case_stack_size), most_case_stack_size},
        {std::to_string(most_case_stack_size + 1), most_case_stack_size},
        {"18446744073709551615", most_case_stack_size},  // page rounding of this overflowed to 0
        {"18446744073709551104", most_case_stack_size},
    };
    const TestCase registry[] = {make_case("a", passes)};
    for (const Row& row : rows) {
        SCOPED_TRACE("\"" + row.setting + "\"");
        std::optional<std::size_t> size;
        // Replaced in each row so size holds only this row's starting size, and stays empty if no
        // case thread was started.
        hooks.start_thread = [&](const std::string& name, std::size_t given, std::function<void()> body) {
            size = given;
            return platform::start_native_thread(name, given, std::move(body));
        };
        environment["GOLDEN_TEST_MIN_STACK"] = row.setting;
        EXPECT_EQ(run(registry, workers(1)), 0);
        EXPECT_EQ(size, row.expected);
    }
}

}  // namespace
}  // namespace harness::testing
