// Cases that are still running when the run loop decides: fail-fast starts nothing after a
// failure and leaves running cases behind, and the long-running warning names each case that
// outlasts its limit, once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "unittests/runner/run_loop_fixture.h"

namespace harness::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A thread starter that starts case threads as the harness does and counts `ended` down as each
// thread's function returns, having sent its case's result.
auto counting_down_as_each_ends(Latch& ended) {
    return [&ended](const std::string& name, std::size_t stack_size, std::function<void()> body) {
        return platform::start_native_thread(name, stack_size, [&ended, body = std::move(body)] {
            body();
            ended.count_down();
        });
    };
}

TEST_F(RunLoopTest, FailFastWithSeveralWorkersStartsNothingAfterTheFirstFailure) {
    Latch release;
    Latch case_threads_ended(2);
    hooks.start_thread = counting_down_as_each_ends(case_threads_ended);
    const CaseBody blocks_until_released = [&]() -> BodyResult {
        if (!release.wait()) return "not released";
        return std::nullopt;
    };
    const TestCase registry[] = {make_case("a_fails", fails_at_once), make_case("b_blocks", blocks_until_released),
                                 make_case("c", passes), make_case("d", passes)};
    RunOptions options = workers(2);
    options.fail_fast = true;
    EXPECT_EQ(run(registry, options), failure_exit_status);
    const std::vector<std::string> expected = {"suite 4", "started a_fails", "started b_blocks",
                                               "finished a_fails failed", "end"};
    EXPECT_EQ(recording.events, expected);
    const RunTally& tally = *recording.final_tally;
    EXPECT_LT(tally.passed + tally.failed + tally.ignored, tally.total);

    // The case left running still ends and sends its result, which no report takes.
    release.count_down();
    EXPECT_TRUE(case_threads_ended.wait());
    EXPECT_EQ(recording.events, expected);
}

TEST_F(RunLoopTest, FailFastWithOneWorkerStopsAfterTheFailure) {
    const TestCase registry[] = {make_case("a", passes), make_case("b", fails_at_once), make_case("c", passes)};
    RunOptions options = workers(1);
    options.fail_fast = true;
    EXPECT_EQ(run(registry, options), failure_exit_status);
    EXPECT_EQ(recording.events.back(), "end");
    EXPECT_EQ(std::count(recording.events.begin(), recording.events.end(), "started c"), 0);
}

// A body that ends once `warning` has been given: no race with the clock.
CaseBody ends_once_warned(Latch& warning) {
    return [&warning]() -> BodyResult {
        if (!warning.wait()) return "no long-running warning in time";
        return std::nullopt;
    };
}

TEST_F(RunLoopTest, LongRunningCasesAreWarnedOnceWithSeveralWorkers) {
    hooks.long_running_after = 100ms;
    Latch slow_warned;
    Latch slow_too_warned;
    std::optional<Clock::time_point> suite_started;
    std::optional<Clock::time_point> fast_finished;
    recording.on_event = [&](const std::string& event) {
        if (event.starts_with("suite ")) suite_started = Clock::now();
        if (event == "finished fast ok") fast_finished = Clock::now();
        if (event == "running-long slow") slow_warned.count_down();
        if (event == "running-long slow_too") slow_too_warned.count_down();
    };
    const TestCase registry[] = {make_case("fast", passes), make_case("slow", ends_once_warned(slow_warned)),
                                 make_case("slow_too", ends_once_warned(slow_too_warned))};
    EXPECT_EQ(run(registry, workers(3)), 0);
    EXPECT_EQ(std::count(recording.events.begin(), recording.events.end(), "running-long slow"), 1);
    EXPECT_EQ(std::count(recording.events.begin(), recording.events.end(), "running-long slow_too"), 1);
    const auto warned = std::find(recording.events.begin(), recording.events.end(), "running-long slow");
    const auto done = std::find(recording.events.begin(), recording.events.end(), "finished slow ok");
    EXPECT_LT(warned, done);

    // The fast case's limit ends no earlier than the suite started plus the limit. Handled before
    // that, it must not be warned; a machine so loaded that it was handled later would be right to
    // warn it, and then there is nothing to check.
    ASSERT_TRUE(suite_started && fast_finished);
    if (*fast_finished - *suite_started < hooks.long_running_after) {
        EXPECT_EQ(std::count(recording.events.begin(), recording.events.end(), "running-long fast"), 0);
    }
}

BodyResult sleeps_10ms() {
    std::this_thread::sleep_for(10ms);
    return std::nullopt;
}

TEST_F(RunLoopTest, OneWorkerNeverWarnsOfLongRunningCases) {
    hooks.long_running_after = 1ms;  // the case outlasts it: a sleep lasts at least as long as asked
    const TestCase registry[] = {make_case("slow", sleeps_10ms)};
    EXPECT_EQ(run(registry, workers(1)), 0);
    for (const auto& event : recording.events) EXPECT_FALSE(event.starts_with("running-long")) << event;
}

}  // namespace
}  // namespace harness::testing
