// How the run loop judges each case and what a failed case's report says: the position, the
// thread, the message, the backtrace note, and a suite's own settings prefix and source root.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "harness/harness.h"
#include "runner/help_text.h"
#include "unittests/runner/run_loop_fixture.h"

namespace harness::testing {
namespace {

using namespace std::chrono_literals;

// A body that returns nullopt passes, and one that returns text fails with that text, as
// returns_failure_text shows below.
BodyResult must_fail_but_passes() { return std::nullopt; }
// Failing through fail is what a must_fail case expects, so this case is judged Ok.
BodyResult must_fail_and_fails() { fail("boom"); }
BodyResult returns_failure_text() { return "returned failure"; }
BodyResult slow_enough() {
    std::this_thread::sleep_for(5ms);
    return std::nullopt;
}

// The registry holds seven cases, and each is built to reach a different judgement.
TEST_F(RunLoopTest, ClassifiesEveryOutcome) {
    TestCase bench = make_case("bench_case", passes);
    bench.body = bench_body;
    // Sleeping 5 ms, it is bound to exceed the 2 ms limit of a unit case.
    TestCase slow = make_case("slow_case", slow_enough);
    // As a Unit case, slow_case falls under the unit time limits set below.
    slow.kind = CaseKind::Unit;
    const TestCase registry[] = {bench,
                                 make_case("fails", fails_check),
                                 ignored(make_case("ignored_case", records_that_it_ran), "not today"),
                                 must_fail(make_case("must_fail_and_fails", must_fail_and_fails)),
                                 must_fail(make_case("must_fail_but_passes", must_fail_but_passes)),
                                 make_case("returns_failure_text", returns_failure_text),
                                 slow};

    RunOptions options = workers(2);
    options.run_benchmarks = true;
    options.time_limits = TimeLimits{};
    // With fail_on_excess set, a case over its unit limit is judged TimeLimitExceeded rather than
    // passing, as slow_case shows.
    options.time_limits->fail_on_excess = true;
    options.time_limits->unit = {1ms, 2ms};
    // The run as a whole fails because several cases fail.
    EXPECT_EQ(run(registry, options), failure_exit_status);

    EXPECT_EQ(finished("bench_case").outcome.kind, OutcomeKind::Measured);
    EXPECT_GT(finished("bench_case").outcome.summary.median, 0.0);
    EXPECT_GT(finished("bench_case").outcome.summary.mb_per_second, 0u);
    EXPECT_EQ(finished("fails").outcome.kind, OutcomeKind::Failed);
    EXPECT_EQ(finished("ignored_case").outcome.kind, OutcomeKind::Ignored);
    // An ignored case's body never runs, so it has no output and no execution time, and body_ran
    // stays false.
    EXPECT_EQ(finished("ignored_case").output, "");
    EXPECT_FALSE(finished("ignored_case").exec_time);
    EXPECT_FALSE(body_ran);
    EXPECT_EQ(finished("must_fail_and_fails").outcome.kind, OutcomeKind::Ok);
    // Passing when it must fail is judged FailedWithMessage, and the message names the position of
    // the case's making.
    EXPECT_EQ(finished("must_fail_but_passes").outcome.kind, OutcomeKind::FailedWithMessage);
    EXPECT_EQ(finished("must_fail_but_passes").outcome.message,
              "test did not panic as expected at unittests\\runner\\run_loop_fixture.cpp:10:4");
    EXPECT_EQ(finished("returns_failure_text").outcome.kind, OutcomeKind::Failed);
    EXPECT_NE(finished("returns_failure_text").output.find("returned failure\n"), std::string::npos);
    EXPECT_EQ(finished("slow_case").outcome.kind, OutcomeKind::TimeLimitExceeded);
    // The recorded time covers at least the 5 ms sleep.
    EXPECT_GE(*finished("slow_case").exec_time, 5ms);

    // The benchmark runs after the cases, alone.
    EXPECT_EQ(recording.events[recording.events.size() - 3], "started bench_case");

    const RunTally& tally = *recording.final_tally;
    // The total of 7 splits as 1 passed (must_fail_and_fails), 4 failed (fails,
    // must_fail_but_passes, returns_failure_text and slow_case), 1 ignored and 1 measured, and 1 +
    // 4 + 1 + 1 = 7.
    EXPECT_EQ(tally.total, 7u);
    EXPECT_EQ(tally.passed, 1u);
    EXPECT_EQ(tally.failed, 4u);
    EXPECT_EQ(tally.ignored, 1u);
    EXPECT_EQ(tally.measured, 1u);
    EXPECT_EQ(tally.passed + tally.failed + tally.ignored + tally.measured, tally.total);
    // slow_case counts among the failures and is also listed apart as the only time-limit failure.
    ASSERT_EQ(tally.time_limit_failures.size(), 1u);
    EXPECT_EQ(tally.time_limit_failures[0].test_case.name, "slow_case");
    const auto with_note = std::find_if(tally.failures.begin(), tally.failures.end(), [](const auto& entry) {
        return entry.test_case.name == "must_fail_but_passes";
    });
    ASSERT_NE(with_note, tally.failures.end());
    // This failure carries its message as the note, not as output, because the body printed
    // nothing.
    EXPECT_EQ(with_note->output, "");
    EXPECT_EQ(with_note->note, "test did not panic as expected at unittests\\runner\\run_loop_fixture.cpp:10:4");
}

// Without run_benchmarks, a benchmark body runs once as an ordinary case and passes, so the run
// exits with 0.
TEST_F(RunLoopTest, BenchmarksRunOnceAsCasesWithoutTheBenchOption) {
    TestCase bench = make_case("bench_case", passes);
    bench.body = bench_body;
    const TestCase registry[] = {bench};
    EXPECT_EQ(run(registry, workers(1)), 0);
    EXPECT_EQ(finished("bench_case").outcome.kind, OutcomeKind::Ok);
}

// With cases off and benchmarks on, every non-benchmark case is judged ignored without its body
// running, yet each is still reported as started once.
TEST_F(RunLoopTest, BenchWithoutTestIgnoresEveryCaseWithoutRunningIt) {
    const TestCase registry[] = {make_case("a", records_that_it_ran), make_case("b", records_that_it_ran)};
    RunOptions options = workers(2);
    options.run_cases = false;
    options.run_benchmarks = true;
    EXPECT_EQ(run(registry, options), 0);
    EXPECT_FALSE(body_ran);
    EXPECT_EQ(recording.final_tally->ignored, 2u);
    EXPECT_EQ(finished("a").outcome.kind, OutcomeKind::Ignored);
    EXPECT_EQ(std::count(recording.events.begin(), recording.events.end(), "started a"), 1);
}

// Fails as fails_check does, and records the line of its check, which the failure report names.
CaseBody fails_check_on_a_recorded_line(std::uint_least32_t& line) {
    // The line is captured by reference, so the caller's variable must outlive the run, and it
    // holds the check's line only after the body has run. check_eq(3, 1) fails.
    return [&line]() -> BodyResult {
        line = SourceLocation::current().line() + 1;  // the next line
        check_eq(3, 1, "exit code mismatch for list_empty");
        return std::nullopt;
    };
}

// Both cases fail at the same check. Each report begins with a blank line, the thread's name and a
// number in parentheses, then the position relative to the source root with the recorded line.
TEST_F(RunLoopTest, FailureReportNamesThreadPositionAndMessageWithTheNoteOnce) {
    std::uint_least32_t check_line = 0;
    const CaseBody fails = fails_check_on_a_recorded_line(check_line);
    const TestCase registry[] = {make_case("first", fails), make_case("second", fails)};
    run(registry, workers(1));
    const std::string expected_tail =
        "panicked at unittests\\runner\\run_loop_outcome_test.cpp:" + std::to_string(check_line);
    for (const char* name : {"first", "second"}) {
        const std::string& output = finished(name).output;
        const std::regex head(std::string("^\nthread '") + name + R"(' \(\d+\) panicked at )");
        EXPECT_TRUE(std::regex_search(output, head)) << output;
        EXPECT_NE(output.find(expected_tail), std::string::npos) << output;
        EXPECT_NE(output.find(":\nassertion `left == right` failed: exit code mismatch for list_empty\n"
                              "  left: 3\n right: 1\n"),
                  std::string::npos)
            << output;
    }
    const std::string note = "note: run with `GOLDEN_TEST_BACKTRACE=1` environment variable to display a backtrace\n";
    // The backtrace note ends only the first failure's output, because a run prints it once.
    EXPECT_TRUE(finished("first").output.ends_with(" right: 1\n" + note));
    EXPECT_TRUE(finished("second").output.ends_with(" right: 1\n"));
}

// The backtrace setting is read through the run's settings, not the process environment.
TEST_F(RunLoopTest, TheBacktraceSettingComesFromTheRunsSettings) {
    // environment is the run's settings map. With the backtrace setting set, the report holds
    // "stack backtrace:" in place of the note.
    environment["GOLDEN_TEST_BACKTRACE"] = "1";
    const TestCase registry[] = {make_case("traced", fails_check)};
    run(registry, workers(1));
    const std::string& output = finished("traced").output;
    EXPECT_NE(output.find(" right: 1\nstack backtrace:\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("note: run with"), std::string::npos) << output;

    // The recording is not reset, so the second run's result is the last entry of finished, not
    // the one finished() would find by name.
    environment.erase("GOLDEN_TEST_BACKTRACE");
    run(registry, workers(1));
    EXPECT_TRUE(recording.finished.back().output.ends_with(
        " right: 1\nnote: run with `GOLDEN_TEST_BACKTRACE=1` environment variable to display a backtrace\n"))
        << recording.finished.back().output;
}

// A suite chooses the prefix of the harness's settings and the root of its failure positions; the
// default prefix then means nothing to the harness.
TEST_F(RunLoopTest, ASuiteNamesTheHarnessSettingsWithItsPrefixAndChoosesItsSourceRoot) {
    // With the prefix "MY_SUITE_", the harness reads its settings under that prefix, and it names
    // them that way in its errors.
    hooks.suite.settings_prefix = "MY_SUITE_";
    std::uint_least32_t check_line = 0;
    const TestCase registry[] = {make_case("a", fails_check_on_a_recorded_line(check_line))};

    environment = {{"MY_SUITE_THREADS", "0"}};
    EXPECT_EQ(run(registry), failure_exit_status);
    EXPECT_EQ(error_lines, std::vector<std::string>{
                               "error: the setting MY_SUITE_THREADS is \"0\", but it should be a positive integer"});
    error_lines.clear();
    // Setting a total of shards without a shard index is refused before any case runs.
    environment = {{"MY_SUITE_TOTAL_SHARDS", "2"}};
    EXPECT_EQ(run(registry), failure_exit_status);
    EXPECT_EQ(error_lines, std::vector<std::string>{"error: the setting MY_SUITE_TOTAL_SHARDS is \"2\", but "
                                                    "MY_SUITE_SHARD_INDEX is not set; set both or neither"});
    error_lines.clear();

    // The default names are ordinary variables now; the note names the suite's backtrace setting,
    // and without a root the position keeps the whole path.
    hooks.suite.source_root.clear();
    // Under the default prefix, "0" threads would be refused if read, so no error line shows that
    // these settings go unread. The run fails only because the case fails.
    environment = {{"GOLDEN_TEST_THREADS", "0"}, {"GOLDEN_TEST_BACKTRACE", "1"}};
    EXPECT_EQ(run(registry), failure_exit_status);
    EXPECT_TRUE(error_lines.empty());
    // When the source root is cleared, the position keeps this file's whole path, written with
    // backslashes as the report writes it.
    std::string whole_path = __FILE__;
    std::replace(whole_path.begin(), whole_path.end(), '/', '\\');
    const std::string& output = finished("a").output;
    EXPECT_NE(output.find("panicked at " + whole_path + ":" + std::to_string(check_line) + ":"), std::string::npos)
        << output;
    EXPECT_TRUE(output.ends_with("note: run with `MY_SUITE_BACKTRACE=1` environment variable to display a backtrace\n"))
        << output;

    // "-h" prints the help text for that program path and prefix and exits with 0. The text holds
    // the prefixed setting names and none under the default prefix.
    const std::vector<std::string> help{"/opt/suite", "-h"};
    EXPECT_EQ(run_tests(registry, help, hooks), 0);
    EXPECT_EQ(stdout_text, help_text("/opt/suite", "MY_SUITE_"));
    EXPECT_NE(stdout_text.find("`MY_SUITE_TIME_UNIT`"), std::string::npos);
    EXPECT_EQ(stdout_text.find("GOLDEN_TEST_"), std::string::npos);
}

BodyResult throws_an_int() { throw 42; }

TEST_F(RunLoopTest, AThrownNonExceptionIsAFailureNamingItsType) {
    TestCase test_case = make_case("throws_an_int", throws_an_int);
    // The case expects a failure whose text holds "x". A thrown int carries no text, so the
    // message reports a non-string value of type `int`, and the output names the type.
    test_case.expected_failure = {ShouldFail::YesWithText, "x"};
    const TestCase registry[] = {test_case};
    run(registry, workers(1));
    EXPECT_EQ(finished("throws_an_int").outcome.message,
              "expected panic with string value,\n found non-string value: `int`\n     expected substring: \"x\"");
    EXPECT_NE(finished("throws_an_int").output.find("a value of type `int` was thrown"), std::string::npos);
}

}  // namespace
}  // namespace harness::testing
