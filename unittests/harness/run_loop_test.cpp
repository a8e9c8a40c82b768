/*
 * Runs small registries of TestCase through run_with_options and run_tests, with hooks that swap
 * the environment, standard output, error lines, console output and report formatter for in-memory
 * fakes kept in the fixture. Each test then checks what the RecordingFormatter logged in its
 * Recording, the captured case output, the error lines and any log file. Case bodies are free
 * functions that talk to the tests only through global atomics and a mutex-guarded set, because
 * they run on the harness's worker threads. A test that reads one of those globals resets it
 * before its run, and a test that runs more than once clears the fixture state it checks between
 * runs.
 */
#include "harness/run_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <regex>
#include <sstream>
#include <thread>

#include "harness/bencher.h"
#include "harness/case_stack.h"
#include "harness/shuffle.h"
#include "harness/failure_report.h"
#include "harness/help_text.h"
#include "harness/harness.h"
#include "harness/text.h"
#include "unittests/harness/case_names.h"
#include "unittests/harness/recording_formatter.h"
#include "unittests/platform/test_environment.h"
#include "unittests/support/string_sink.h"

namespace harness {
namespace {

using namespace std::chrono_literals;
using testing::names_of;
using testing::Recording;
using testing::RecordingFormatter;
using testing::suite_names;

// Failure positions are built from this name rather than the real path, which is why messages
// expect unittests\harness\run_loop_test.cpp:10:4.
constexpr std::string_view this_file = "unittests\\harness\\run_loop_test.cpp";

TestCase make_case(std::string_view name, TestFn body) {
    TestCase test_case = integration_test(name, this_file, 10, body);
    return test_case;
}

// An empty BodyResult is success; a BodyResult holding text is a failure with that text (see
// returns_failure_text).
BodyResult passes() { return std::nullopt; }

// Bodies run on worker threads, so the line is shared through an atomic. It holds the line of the
// check_eq call below, which the failure reports must name.
std::atomic<int> failing_check_line{0};
BodyResult fails_check() {
    // Plus one because the check is on the next line; the two must stay adjacent.
    failing_check_line = __LINE__ + 1;
    // The values 3 and 1 are the left and right that the failure report prints.
    check_eq(3, 1, "exit code mismatch for list_empty");
    return std::nullopt;
}

// Every case passes, so runs of these differ only in which cases start and in their order.
std::vector<TestCase> cases_named(const std::vector<std::string_view>& names) {
    std::vector<TestCase> cases;
    for (const auto name : names) cases.push_back(make_case(name, passes));
    return cases;
}

// Writes through both std::cout and the harness's print, which a captured case keeps together in
// the order written.
BodyResult prints_then_passes() {
    std::cout << "to cout\n";
    print("to print\n");
    return std::nullopt;
}

// The text sent to std::cerr comes before the failure, so the captured output shows where the
// report goes relative to it.
BodyResult prints_then_fails() {
    std::cerr << "before the failure\n";
    fail("plain stop");
}

// Reset by each test that reads it, so true means some body that should not run did run.
std::atomic<bool> body_ran{false};
BodyResult records_that_it_ran() {
    body_ran = true;
    return std::nullopt;
}

// The other cases of the fixture's runs share no state with each other.
class RunLoopTest : public ::testing::Test {
protected:
    // Routes every hook to a fixture member, so a run reads and writes nothing outside the test.
    void SetUp() override {
        // A missing name gives nullopt, which the harness treats as an unset setting. Tests change
        // the map to set or clear settings.
        hooks.environment = [this](const std::string& name) -> std::optional<std::string> {
            const auto found = environment.find(name);
            if (found == environment.end()) return std::nullopt;
            return found->second;
        };
        // Help and warnings go to stdout_sink, which writes into stdout_text.
        hooks.standard_output = [this]() -> OutputSink& { return stdout_sink; };
        hooks.error_line = [this](std::string_view line) { error_lines.emplace_back(line); };
        // Failure positions are printed relative to this root; one test clears it to see the whole
        // path.
        hooks.suite.source_root = GL_TEST_SOURCE_ROOT;
        hooks.suite.path_separator = '\\';  // positions as golden_live shows them
        // Logs the colour flag of every output made, so a test can count outputs and see their
        // colour. The output writes into console.
        hooks.make_output = [this](const settings::Lookup&, bool colour) -> std::unique_ptr<ConsoleOutput> {
            colour_requests.push_back(colour);
            return std::make_unique<PlainOutput>(std::make_unique<StringSink>(console));
        };
        // The format and settings the run chose are saved in recording, and every report call then
        // lands in it.
        hooks.make_formatter = [this](ReportFormat format, ConsoleOutput&, const ReportSettings& settings) {
            recording.format = format;
            recording.settings = settings;
            return std::make_unique<RecordingFormatter>(recording);
        };
    }

    // Tests of the worker-count setting call this without options, so the count comes from the
    // environment.
    int run(std::span<const TestCase> registry, RunOptions options = {}) {
        return run_with_options(registry, options, hooks);
    }

    static RunOptions workers(std::size_t count) {
        RunOptions options;
        options.worker_count = count;
        return options;
    }

    // Returns the first entry finished under name. A missing name records a test failure.
    const testing::FinishedEntry& finished(std::string_view name) const {
        const auto found = std::find_if(recording.finished.begin(), recording.finished.end(),
                                        [&](const auto& entry) { return entry.name == name; });
        EXPECT_NE(found, recording.finished.end()) << name;
        return *found;
    }

    // Only what is put here is visible to the run as a setting.
    std::map<std::string, std::string> environment;
    std::string console;
    std::vector<bool> colour_requests;  // the colour flag of every output made
    std::string stdout_text;
    // It holds a reference to stdout_text, which is declared above so that it is constructed
    // first.
    StringSink stdout_sink{stdout_text};
    std::vector<std::string> error_lines;
    // Entries accumulate across runs in one test unless it resets this.
    Recording recording;
    RunHooks hooks;
};

// With one worker each case must finish before the next starts, so the events are fully ordered.
TEST_F(RunLoopTest, OneWorkerRunsCasesStrictlyOneAfterAnother) {
    const TestCase registry[] = {make_case("a", passes), make_case("b", fails_check), make_case("c", passes)};
    // One failing case makes the whole run return failure_exit_status.
    EXPECT_EQ(run(registry, workers(1)), failure_exit_status);
    // A run, unlike a listing, reports no discovery events: it opens with "suite 3" and closes
    // with "end".
    const std::vector<std::string> expected = {"suite 3",           "started a", "finished a ok", "started b",
                                               "finished b failed", "started c", "finished c ok", "end"};
    EXPECT_EQ(recording.events, expected);
    // The report is told whether several workers run, and one worker is not several.
    EXPECT_FALSE(recording.settings.multi_worker);
    const RunTally& tally = *recording.final_tally;
    EXPECT_EQ(tally.total, 3u);
    EXPECT_EQ(tally.passed, 2u);
    EXPECT_EQ(tally.failed, 1u);
    EXPECT_EQ(tally.filtered_out, 0u);
    // The run's total time is always reported for a completed run.
    ASSERT_TRUE(tally.exec_time);
    EXPECT_TRUE(error_lines.empty());
}

// Colour is decided once, when the run's output is made; auto with capture off is never coloured.
// (Auto with capture on follows whether standard output is a terminal, which a test cannot choose.)
TEST_F(RunLoopTest, TheOutputIsMadeOnceWithTheColourOfTheOptions) {
    // One run per row: the colour mode, whether capture is off, and the flag the output must be
    // made with.
    struct Row {
        ColorMode mode;
        bool capture_off;
        bool colour;
    };
    const Row rows[] = {{ColorMode::Always, false, true},
                        {ColorMode::Always, true, true},
                        {ColorMode::Never, false, false},
                        {ColorMode::Auto, true, false}};
    const TestCase registry[] = {make_case("a", passes)};
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.mode));
        // The fixture persists across rows, so each row clears the flags from the last.
        colour_requests.clear();
        RunOptions options = workers(1);
        options.color = row.mode;
        options.capture_off = row.capture_off;
        EXPECT_EQ(run(registry, options), 0);
        // Exactly one output per run, made with the row's colour.
        EXPECT_EQ(colour_requests, std::vector<bool>{row.colour});
    }
}

TEST_F(RunLoopTest, TheSuitesPreparationReadsTheSettingsAndCanStopTheRunBeforeAnyCase) {
    const TestCase registry[] = {make_case("a", records_that_it_ran)};
    environment["SUITE_SETTING"] = "bad";
    std::optional<std::string> seen;
    bool finished_called = false;
    // The preparation sees the settings through the same lookup as the harness, so it gets "bad"
    // from the map. Returning an Error with text stops the run.
    hooks.suite.prepare = [&](const settings::Lookup& lookup) {
        seen = lookup("SUITE_SETTING");
        return Error("the setting SUITE_SETTING is bad");
    };
    hooks.suite.finished = [&] { finished_called = true; };
    body_ran = false;
    // Nothing ran, yet the run fails, because the preparation refused.
    EXPECT_EQ(run(registry, workers(1)), failure_exit_status);
    EXPECT_EQ(seen, "bad");
    EXPECT_FALSE(body_ran);
    // The end-of-run hook is skipped when the preparation failed.
    EXPECT_FALSE(finished_called);
    EXPECT_TRUE(recording.events.empty());
    // The error text is printed with "error: " in front.
    EXPECT_EQ(error_lines, std::vector<std::string>{"error: the setting SUITE_SETTING is bad"});
}

TEST_F(RunLoopTest, TheSuitesEndOfRunFollowsTheReportAndAListingPreparesNothing) {
    const TestCase registry[] = {make_case("a", passes)};
    std::vector<std::string> calls;
    // A default Error means the preparation succeeded.
    hooks.suite.prepare = [&](const settings::Lookup&) {
        calls.push_back("prepare");
        return Error();
    };
    // When the hook runs, the recording holds "suite 1", "started a", "finished a ok" and "end",
    // so the count is 4: the end of run follows the report's end.
    hooks.suite.finished = [&] { calls.push_back("finished after " + std::to_string(recording.events.size())); };
    EXPECT_EQ(run(registry, workers(1)), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"prepare", "finished after 4"}));
    EXPECT_EQ(recording.events.back(), "end");

    calls.clear();
    // A listing runs no case, so neither the preparation nor the end of run is called.
    RunOptions listing;
    listing.list = true;
    EXPECT_EQ(run(registry, listing), 0);
    EXPECT_TRUE(calls.empty());
}

// The interrupts go to the clean-up before the first case thread starts and back after the
// suite's end of run; the clean-up itself runs only after a run that did not pass, whose cases
// fail-fast may have left running. A preparation that fails and a listing start no case and
// touch none of it.
TEST_F(RunLoopTest, TheInterruptCleanUpSurroundsTheCaseThreadsAndCleansUpAfterARunThatFailed) {
    // Each row is a run together with the exact sequence of hook calls it must make.
    struct Row {
        const char* why;
        TestFn body;
        bool list;
        bool prepare_fails;
        int status;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"a passing run", passes, false, false, 0, {"prepare", "install", "case thread", "finished", "hand back"}},
        {"a failing run",
         fails_check,
         false,
         false,
         failure_exit_status,
         {"prepare", "install", "case thread", "clean up", "finished", "hand back"}},
        {"a preparation that fails", passes, false, true, failure_exit_status, {"prepare"}},
        {"a listing", passes, true, false, 0, {}},
    };
    std::vector<std::string> calls;
    // The default thread starter is kept and called through, so cases still run on real threads
    // while each start is logged.
    const auto start_thread = hooks.start_thread;
    hooks.start_thread = [&](const std::string& name, std::size_t stack, std::function<void()> body) {
        calls.push_back("case thread");
        return start_thread(name, stack, std::move(body));
    };
    hooks.suite.finished = [&] { calls.push_back("finished"); };
    hooks.interrupts.install = [&] { calls.push_back("install"); };
    hooks.interrupts.clean_up = [&] { calls.push_back("clean up"); };
    hooks.interrupts.hand_back = [&] { calls.push_back("hand back"); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        calls.clear();
        // Set anew per row because it reads the row's prepare_fails. The captured row lives
        // through the whole run.
        hooks.suite.prepare = [&](const settings::Lookup&) {
            calls.push_back("prepare");
            return row.prepare_fails ? Error("a bad setting") : Error();
        };
        const TestCase registry[] = {make_case("a", row.body)};
        RunOptions options = workers(1);
        options.list = row.list;
        EXPECT_EQ(run(registry, options), row.status);
        // The comparison pins both the calls and their order, for example install before the case
        // thread and clean up before finished.
        EXPECT_EQ(calls, row.calls);
    }
}

// Seven cases on three workers, each printing, to check that nothing is lost or repeated.
TEST_F(RunLoopTest, SeveralWorkersStartAndFinishEveryCaseOnce) {
    std::vector<TestCase> registry;
    const char* names[] = {"c0", "c1", "c2", "c3", "c4", "c5", "c6"};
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
        // A started event that appears twice would mean the case was handed out twice.
        EXPECT_EQ(std::count(recording.events.begin(), recording.events.end(), *started), 1);
        // Concurrent cases each keep only their own captured output.
        EXPECT_EQ(finished(name).output, "to cout\nto print\n");
    }
    // Cases are handed over in selection order.
    std::vector<std::string> started_order;
    for (const auto& event : recording.events) {
        if (event.starts_with("started ")) started_order.push_back(event.substr(8));
    }
    // The names c0 to c6 sort in registry order, so a sorted start order is the selection order.
    EXPECT_TRUE(std::is_sorted(started_order.begin(), started_order.end()));
    EXPECT_EQ(recording.final_tally->passed, 7u);
}

BodyResult must_fail_but_passes() { return std::nullopt; }
BodyResult must_fail_and_fails() { fail("boom"); }
BodyResult returns_failure_text() { return "returned failure"; }
BodyResult slow_enough() {
    std::this_thread::sleep_for(5ms);
    return std::nullopt;
}
// set_bytes(1024) gives the throughput in the summary, and iter times the closure.
BodyResult bench_body(Bencher& bencher) {
    bencher.set_bytes(1024);
    bencher.iter([] {
        static std::atomic<int> counter{0};
        ++counter;
    });
    return std::nullopt;
}

// Seven cases, one of each kind of outcome, run on two workers with benchmarks and unit time
// limits on.
TEST_F(RunLoopTest, ClassifiesEveryOutcome) {
    TestCase must_fail = make_case("must_fail_but_passes", must_fail_but_passes);
    // With a required failure, a body that passes fails with a message, and a body that fails
    // counts as ok.
    must_fail.expected_failure = {ShouldFail::Yes, {}};
    TestCase must_fail_ok = make_case("must_fail_and_fails", must_fail_and_fails);
    must_fail_ok.expected_failure = {ShouldFail::Yes, {}};
    TestCase ignored = make_case("ignored_case", records_that_it_ran);
    ignored.ignore = true;
    ignored.ignore_message = "not today";
    TestCase bench = make_case("bench_case", passes);
    bench.body = bench_body;
    TestCase slow = make_case("slow_case", slow_enough);
    // The time limits below are set only for the unit kind, and this is the only unit case.
    slow.kind = CaseKind::Unit;
    const TestCase registry[] = {bench,     make_case("fails", fails_check),
                                 ignored,   must_fail_ok,
                                 must_fail, make_case("returns_failure_text", returns_failure_text),
                                 slow};

    RunOptions options = workers(2);
    options.run_benchmarks = true;
    // Both limits lie under the 5 ms this case sleeps. fail_on_excess turns going over into a
    // failure rather than only a report.
    options.time_limits = TimeLimits{};
    options.time_limits->fail_on_excess = true;
    options.time_limits->unit = {1ms, 2ms};
    body_ran = false;
    EXPECT_EQ(run(registry, options), failure_exit_status);

    EXPECT_EQ(finished("bench_case").outcome.kind, OutcomeKind::Measured);
    EXPECT_GT(finished("bench_case").outcome.summary.median, 0.0);
    EXPECT_GT(finished("bench_case").outcome.summary.mb_per_second, 0u);
    EXPECT_EQ(finished("fails").outcome.kind, OutcomeKind::Failed);
    EXPECT_EQ(finished("ignored_case").outcome.kind, OutcomeKind::Ignored);
    EXPECT_EQ(finished("ignored_case").output, "");
    // An ignored case neither runs nor is timed.
    EXPECT_FALSE(finished("ignored_case").exec_time);
    // Only the ignored case uses records_that_it_ran here, so this shows its body never ran.
    EXPECT_FALSE(body_ran);
    EXPECT_EQ(finished("must_fail_and_fails").outcome.kind, OutcomeKind::Ok);
    EXPECT_EQ(finished("must_fail_but_passes").outcome.kind, OutcomeKind::FailedWithMessage);
    EXPECT_EQ(finished("must_fail_but_passes").outcome.message,
              "test did not panic as expected at unittests\\harness\\run_loop_test.cpp:10:4");
    EXPECT_EQ(finished("returns_failure_text").outcome.kind, OutcomeKind::Failed);
    EXPECT_NE(finished("returns_failure_text").output.find("returned failure\n"), std::string::npos);
    EXPECT_EQ(finished("slow_case").outcome.kind, OutcomeKind::TimeLimitExceeded);
    EXPECT_GE(*finished("slow_case").exec_time, 5ms);

    // The benchmark runs after the cases, alone.
    EXPECT_EQ(recording.events[recording.events.size() - 3], "started bench_case");

    const RunTally& tally = *recording.final_tally;
    // The split is 1 passed (must_fail_and_fails), 4 failed (fails, must_fail_but_passes,
    // returns_failure_text, slow_case), 1 ignored and 1 measured, which adds up to 7.
    EXPECT_EQ(tally.total, 7u);
    EXPECT_EQ(tally.passed, 1u);
    EXPECT_EQ(tally.failed, 4u);
    EXPECT_EQ(tally.ignored, 1u);
    EXPECT_EQ(tally.measured, 1u);
    EXPECT_EQ(tally.passed + tally.failed + tally.ignored + tally.measured, tally.total);
    // A case over its limit is listed here as well as being counted in failed.
    ASSERT_EQ(tally.time_limit_failures.size(), 1u);
    EXPECT_EQ(tally.time_limit_failures[0].test_case.name, "slow_case");
    const auto with_note = std::find_if(tally.failures.begin(), tally.failures.end(), [](const auto& entry) {
        return entry.test_case.name == "must_fail_but_passes";
    });
    ASSERT_NE(with_note, tally.failures.end());
    // For a should-fail case that passed, the text is kept as the note, not as output.
    EXPECT_EQ(with_note->output, "");
    EXPECT_EQ(with_note->note, "test did not panic as expected at unittests\\harness\\run_loop_test.cpp:10:4");
}

// Without the bench option, a benchmark body runs once as a case and counts as ok, not measured.
TEST_F(RunLoopTest, BenchmarksRunOnceAsCasesWithoutTheBenchOption) {
    TestCase bench = make_case("bench_case", passes);
    bench.body = bench_body;
    const TestCase registry[] = {bench};
    EXPECT_EQ(run(registry, workers(1)), 0);
    EXPECT_EQ(finished("bench_case").outcome.kind, OutcomeKind::Ok);
}

TEST_F(RunLoopTest, FailureReportNamesThreadPositionAndMessageWithTheNoteOnce) {
    const TestCase registry[] = {make_case("first", fails_check), make_case("second", fails_check)};
    run(registry, workers(1));
    const std::regex thread_id(R"(\) panicked)");
    const std::string expected_tail =
        "panicked at unittests\\harness\\run_loop_test.cpp:" + std::to_string(failing_check_line.load());
    for (const char* name : {"first", "second"}) {
        const std::string& output = finished(name).output;
        // Each report starts with a newline and then "thread 'name' (digits) panicked at ". The
        // digits are the thread id, which varies.
        const std::regex head(std::string("^\nthread '") + name + R"(' \(\d+\) panicked at )");
        EXPECT_TRUE(std::regex_search(output, head)) << output;
        EXPECT_NE(output.find(expected_tail), std::string::npos) << output;
        EXPECT_NE(output.find(":\nassertion `left == right` failed: exit code mismatch for list_empty\n"
                              "  left: 3\n right: 1\n"),
                  std::string::npos)
            << output;
    }
    // The backtrace note is added once per run, after the first failure only: the second case's
    // output ends at its right value.
    const std::string note = "note: run with `GOLDEN_TEST_BACKTRACE=1` environment variable to display a backtrace\n";
    EXPECT_TRUE(finished("first").output.ends_with(" right: 1\n" + note));
    EXPECT_TRUE(finished("second").output.ends_with(" right: 1\n"));
}

// The backtrace setting is read through the run's settings, not the process environment.
TEST_F(RunLoopTest, TheBacktraceSettingComesFromTheRunsSettings) {
    // The setting is put only in the fixture's map, so the run can see it only through
    // hooks.environment.
    environment["GOLDEN_TEST_BACKTRACE"] = "1";
    const TestCase registry[] = {make_case("traced", fails_check)};
    run(registry, workers(1));
    const std::string& output = finished("traced").output;
    EXPECT_NE(output.find(" right: 1\nstack backtrace:\n"), std::string::npos) << output;
    // A backtrace replaces the note.
    EXPECT_EQ(output.find("note: run with"), std::string::npos) << output;

    environment.erase("GOLDEN_TEST_BACKTRACE");
    // The fixture's recording is not reset, so the second run's entry is the last one. The note is
    // back, showing it depends on the run and not on the process.
    run(registry, workers(1));
    EXPECT_TRUE(recording.finished.back().output.ends_with(
        " right: 1\nnote: run with `GOLDEN_TEST_BACKTRACE=1` environment variable to display a backtrace\n"))
        << recording.finished.back().output;
}

// A suite chooses the prefix of the harness's settings and the root of its failure positions; the
// default prefix then means nothing to the harness.
TEST_F(RunLoopTest, ASuiteNamesTheHarnessSettingsWithItsPrefixAndChoosesItsSourceRoot) {
    // Every harness setting is now read as MY_SUITE_ plus the suffix.
    hooks.suite.settings_prefix = "MY_SUITE_";
    const TestCase registry[] = {make_case("a", fails_check)};

    // A worker count of 0 is rejected under the suite's name.
    environment = {{"MY_SUITE_THREADS", "0"}};
    EXPECT_EQ(run(registry), failure_exit_status);
    EXPECT_EQ(error_lines, std::vector<std::string>{
                               "error: the setting MY_SUITE_THREADS is \"0\", but it should be a positive integer"});
    error_lines.clear();
    // A total without an index is rejected, and both are named with the prefix.
    environment = {{"MY_SUITE_TOTAL_SHARDS", "2"}};
    EXPECT_EQ(run(registry), failure_exit_status);
    EXPECT_EQ(error_lines, std::vector<std::string>{"error: the setting MY_SUITE_TOTAL_SHARDS is \"2\", but "
                                                    "MY_SUITE_SHARD_INDEX is not set; set both or neither"});
    error_lines.clear();

    // The default names are ordinary variables now; the note names the suite's backtrace setting,
    // and without a root the position keeps the whole path.
    hooks.suite.source_root.clear();
    // Under the old names the run reads neither setting: it fails only because the case fails, no
    // error line appears, and no backtrace is taken.
    environment = {{"GOLDEN_TEST_THREADS", "0"}, {"GOLDEN_TEST_BACKTRACE", "1"}};
    EXPECT_EQ(run(registry), failure_exit_status);
    EXPECT_TRUE(error_lines.empty());
    // The whole path is __FILE__ printed with the backslash separator set in SetUp.
    std::string whole_path = __FILE__;
    std::replace(whole_path.begin(), whole_path.end(), '/', '\\');
    const std::string& output = finished("a").output;
    EXPECT_NE(output.find("panicked at " + whole_path + ":" + std::to_string(failing_check_line.load()) + ":"),
              std::string::npos)
        << output;
    EXPECT_TRUE(output.ends_with("note: run with `MY_SUITE_BACKTRACE=1` environment variable to display a backtrace\n"))
        << output;

    // Help is produced by run_tests from arguments, with the suite's prefix written into the
    // setting names.
    const std::vector<std::string> help{"/opt/suite", "-h"};
    EXPECT_EQ(run_tests(registry, help, hooks), 0);
    EXPECT_EQ(stdout_text, help_text("/opt/suite", "MY_SUITE_"));
    EXPECT_NE(stdout_text.find("`MY_SUITE_TIME_UNIT`"), std::string::npos);
    EXPECT_EQ(stdout_text.find("GOLDEN_TEST_"), std::string::npos);
}

// Text the case printed comes first, then a blank line and the failure report.
TEST_F(RunLoopTest, CaseOutputKeepsItsOrderWithTheFailureReportLast) {
    const TestCase registry[] = {make_case("prints_then_fails", prints_then_fails)};
    run(registry, workers(1));
    const std::string& output = finished("prints_then_fails").output;
    EXPECT_TRUE(output.starts_with("before the failure\n\nthread 'prints_then_fails' (")) << output;
    EXPECT_NE(output.find(":\nplain stop\n"), std::string::npos) << output;
}

BodyResult throws_an_int() { throw 42; }

TEST_F(RunLoopTest, AThrownNonExceptionIsAFailureNamingItsType) {
    TestCase test_case = make_case("throws_an_int", throws_an_int);
    // The required text cannot be found in a thrown int, so the message explains that no string
    // was thrown and names the type.
    test_case.expected_failure = {ShouldFail::YesWithText, "x"};
    const TestCase registry[] = {test_case};
    run(registry, workers(1));
    EXPECT_EQ(finished("throws_an_int").outcome.message,
              "expected panic with string value,\n found non-string value: `int`\n     expected substring: \"x\"");
    EXPECT_NE(finished("throws_an_int").output.find("a value of type `int` was thrown"), std::string::npos);
}

// Each case prints its own name from its thread and from a thread it starts, many times.
std::atomic<int> printers_waiting{0};
// Each of four cases waits until all four have arrived (or 2 s have passed), so their printing
// overlaps and any leak between captures would show.
BodyResult prints_its_name() {
    const std::string name(current_thread_name());
    ++printers_waiting;
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (printers_waiting.load() < 4 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    // The helper thread is started through the harness, so its output must be captured for this
    // case too.
    auto helper = start_thread([&] {
        for (int i = 0; i < 50; ++i) std::cout << name << "+";
    });
    // The main thread writes 150 pieces through cout, cerr and print, and the helper writes 50,
    // giving 200 pieces per case.
    for (int i = 0; i < 50; ++i) {
        std::cout << name << ".";
        std::cerr << name << ",";
        print(name + ";");
    }
    helper.join();
    return std::nullopt;
}

TEST_F(RunLoopTest, ConcurrentCasesCaptureOnlyTheirOwnOutput) {
    printers_waiting = 0;
    const TestCase registry[] = {make_case("p1", prints_its_name), make_case("p2", prints_its_name),
                                 make_case("p3", prints_its_name), make_case("p4", prints_its_name)};
    EXPECT_EQ(run(registry, workers(4)), 0);
    for (const char* name : {"p1", "p2", "p3", "p4"}) {
        const std::string& output = finished(name).output;
        // Each piece is a two-character name and one mark, so 200 pieces are 600 characters.
        EXPECT_EQ(output.size(), 200u * 3);
        // With the case's own name removed, only marks should be left; any other case's name would
        // leave letters.
        std::string rest = replace_all(output, name, "");
        EXPECT_EQ(std::count(rest.begin(), rest.end(), '.'), 50);
        EXPECT_EQ(std::count(rest.begin(), rest.end(), '+'), 50);
        EXPECT_EQ(rest.find_first_not_of(".,;+"), std::string::npos) << name << ": " << output;
    }
}

// Passed cases and their output are kept for the report only when it shows them.
TEST_F(RunLoopTest, PassedCasesAreKeptOnlyWhenOutputIsShown) {
    const TestCase registry[] = {make_case("a", prints_then_passes), make_case("b", passes)};
    for (const bool show_output : {false, true}) {
        SCOPED_TRACE(show_output);
        // Reset per row so each row checks only its own run.
        recording = {};
        RunOptions options = workers(2);
        options.show_output = show_output;
        EXPECT_EQ(run(registry, options), 0);
        const auto& successes = recording.final_tally->successes;
        EXPECT_EQ(recording.final_tally->passed, 2u);
        ASSERT_EQ(successes.size(), show_output ? 2u : 0u);
        if (show_output) {
            // With two workers, the order of successes is not fixed, so the test finds case a
            // first.
            const bool a_first = successes[0].test_case.name == "a";
            EXPECT_EQ(successes[a_first ? 0 : 1].output, "to cout\nto print\n");
            EXPECT_EQ(successes[a_first ? 1 : 0].output, "");
        }
    }
}

TEST_F(RunLoopTest, WithoutCaptureOutputIsNotKept) {
    RunOptions options = workers(1);
    options.capture_off = true;
    const TestCase registry[] = {make_case("quiet", passes)};
    EXPECT_EQ(run(registry, options), 0);
    EXPECT_EQ(finished("quiet").output, "");
}

TEST_F(RunLoopTest, ASeedShufflesTheRunAndReachesTheReport) {
    // The run's order must be exactly what shuffle_cases gives for the same seed and cases.
    const std::vector<TestCase> registry = cases_named(suite_names);
    RunOptions options = workers(1);
    options.shuffle_seed = 42;
    EXPECT_EQ(run(registry, options), 0);
    // The seed reaches the report through on_suite_started.
    EXPECT_EQ(recording.events.front(), "suite 14 seed 42");
    std::vector<TestCase> expected = registry;
    shuffle_cases(42, expected);
    std::string started;
    for (const auto& event : recording.events) {
        if (event.starts_with("started ")) started += (started.empty() ? "" : " ") + event.substr(8);
    }
    EXPECT_EQ(started, names_of(expected));
}

// The seed comes from the clock and cannot be predicted, so only its presence is checked.
TEST_F(RunLoopTest, ShuffleWithoutSeedTakesOneFromTheClock) {
    const std::vector<TestCase> registry = cases_named(suite_names);
    RunOptions options = workers(1);
    options.shuffle = true;
    run(registry, options);
    EXPECT_TRUE(recording.events.front().starts_with("suite 14 seed ")) << recording.events.front();
}

std::atomic<bool> release_blocker{false};
std::atomic<bool> blocker_done{false};
// Stays running until the test releases it, so fail-fast can be seen with a case still running.
BodyResult blocks_until_released() {
    while (!release_blocker) std::this_thread::sleep_for(1ms);
    blocker_done = true;
    return std::nullopt;
}
BodyResult fails_at_once() { fail("fail fast"); }

// Two workers start a_fails and b_blocks. The first failure must stop c and d from ever starting,
// and the report ends without waiting for b_blocks.
TEST_F(RunLoopTest, FailFastWithSeveralWorkersStartsNothingAfterTheFirstFailure) {
    release_blocker = false;
    blocker_done = false;
    const TestCase registry[] = {make_case("a_fails", fails_at_once), make_case("b_blocks", blocks_until_released),
                                 make_case("c", passes), make_case("d", passes)};
    RunOptions options = workers(2);
    options.fail_fast = true;
    EXPECT_EQ(run(registry, options), failure_exit_status);
    const std::vector<std::string> expected = {"suite 4", "started a_fails", "started b_blocks",
                                               "finished a_fails failed", "end"};
    EXPECT_EQ(recording.events, expected);
    const RunTally& tally = *recording.final_tally;
    // Some cases are never counted, since they never ran.
    EXPECT_LT(tally.passed + tally.failed + tally.ignored, tally.total);
    // The case left running still ends and sends its result without disturbing anything.
    release_blocker = true;
    while (!blocker_done) std::this_thread::sleep_for(1ms);
    // Setting blocker_done is not the case's end; the wait gives its thread time to send its
    // result while the fixture still exists.
    std::this_thread::sleep_for(20ms);
}

// With one worker, b's failure means c is never started, yet the report still ends with "end".
TEST_F(RunLoopTest, FailFastWithOneWorkerStopsAfterTheFailure) {
    const TestCase registry[] = {make_case("a", passes), make_case("b", fails_at_once), make_case("c", passes)};
    RunOptions options = workers(1);
    options.fail_fast = true;
    EXPECT_EQ(run(registry, options), failure_exit_status);
    EXPECT_EQ(recording.events.back(), "end");
    EXPECT_EQ(std::count(recording.events.begin(), recording.events.end(), "started c"), 0);
}

BodyResult sleeps_a_while() {
    std::this_thread::sleep_for(300ms);
    return std::nullopt;
}

// Cases that end only once their own warning has been given: no race with the clock.
std::mutex warnings_mutex;
// Signalled from on_event each time a name is added to warned_cases.
std::condition_variable warning_given;
// The std::less<> comparator lets contains take the thread name without building a std::string.
std::set<std::string, std::less<>> warned_cases;
// Ends only once its own case name, which is also its thread name, has been warned about. Without
// a warning within 30 s it fails, so the run fails instead of hanging.
BodyResult waits_for_its_warning() {
    std::unique_lock lock(warnings_mutex);
    const bool warned = warning_given.wait_for(lock, 30s, [] { return warned_cases.contains(current_thread_name()); });
    if (!warned) return std::string("no long-running warning within 30 s");
    return std::nullopt;
}

TEST_F(RunLoopTest, LongRunningCasesAreWarnedOnceWithSeveralWorkers) {
    hooks.long_running_after = 1s;  // the fast case ends long before, even on a loaded machine
    // Adds each warned case under the mutex, releasing it before the notification, and wakes all
    // waiting cases.
    recording.on_event = [](const std::string& event) {
        if (!event.starts_with("timeout ")) return;
        {
            const std::lock_guard lock(warnings_mutex);
            warned_cases.insert(event.substr(8));
        }
        warning_given.notify_all();
    };
    const TestCase registry[] = {make_case("fast", passes), make_case("slow", waits_for_its_warning),
                                 make_case("slow_too", waits_for_its_warning)};
    // A status of 0 means both slow cases saw their warning.
    EXPECT_EQ(run(registry, workers(3)), 0);
    EXPECT_EQ(std::count(recording.events.begin(), recording.events.end(), "timeout slow"), 1);
    EXPECT_EQ(std::count(recording.events.begin(), recording.events.end(), "timeout slow_too"), 1);
    EXPECT_EQ(std::count(recording.events.begin(), recording.events.end(), "timeout fast"), 0);
    const auto warned = std::find(recording.events.begin(), recording.events.end(), "timeout slow");
    const auto done = std::find(recording.events.begin(), recording.events.end(), "finished slow ok");
    // The warning comes while the case is still running, not after it finished.
    EXPECT_LT(warned, done);
}

// The case sleeps 300 ms, well past the 10 ms threshold, yet one worker gives no warning.
TEST_F(RunLoopTest, OneWorkerNeverWarnsOfLongRunningCases) {
    hooks.long_running_after = 10ms;
    const TestCase registry[] = {make_case("slow", sleeps_a_while)};
    EXPECT_EQ(run(registry, workers(1)), 0);
    for (const auto& event : recording.events) EXPECT_FALSE(event.starts_with("timeout")) << event;
}

// With benchmarks on and cases off, each plain case is reported as ignored without its body
// running. It still gets a started event.
TEST_F(RunLoopTest, BenchWithoutTestIgnoresEveryCaseWithoutRunningIt) {
    body_ran = false;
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

// No case matches "zzz", yet the report opens and closes, and both cases count as filtered out.
TEST_F(RunLoopTest, NothingSelectedStillReportsStartAndFinish) {
    const TestCase registry[] = {make_case("a", passes), make_case("b", passes)};
    RunOptions options = workers(2);
    options.filters = {"zzz"};
    EXPECT_EQ(run(registry, options), 0);
    const std::vector<std::string> expected = {"suite 0", "end"};
    EXPECT_EQ(recording.events, expected);
    EXPECT_EQ(recording.final_tally->filtered_out, 2u);
}

// The process id keeps files of test processes that run at the same time apart.
std::filesystem::path temporary_path(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           ("run_loop_test_" + std::to_string(platform::current_process_id()) + "_" + name);
}

// The whole file, which is then removed. The file is closed first: an open file cannot be
// removed everywhere.
std::string take_file(const std::filesystem::path& path) {
    std::stringstream text;
    {
        std::ifstream file(path, std::ios::binary);
        text << file.rdbuf();
    }
    std::filesystem::remove(path);
    return text.str();
}

// Each line is the result, any message after a colon, and then the name. An ignored case without a
// message has no colon.
TEST_F(RunLoopTest, LogFileGetsOneLinePerResult) {
    const auto path = temporary_path("log.txt");
    TestCase ignored = make_case("c_ignored", passes);
    ignored.ignore = true;
    ignored.ignore_message = "why not";
    TestCase plain_ignored = make_case("d_ignored", passes);
    plain_ignored.ignore = true;
    TestCase must_fail = make_case("e_must_fail", passes);
    must_fail.expected_failure = {ShouldFail::Yes, {}};
    const TestCase registry[] = {make_case("a", passes), make_case("b", fails_at_once), ignored, plain_ignored,
                                 must_fail};
    RunOptions options = workers(1);
    options.log_file = path.string();
    run(registry, options);
    // Order is registry order, since one worker runs the cases one at a time.
    EXPECT_EQ(take_file(path),
              "ok a\nfailed b\nignored: why not c_ignored\nignored d_ignored\n"
              "failed: test did not panic as expected at unittests\\harness\\run_loop_test.cpp:10:4 e_must_fail\n");
}

// Turning on time limits adds each case's time, in seconds with three decimals.
TEST_F(RunLoopTest, LogFileLinesCarryTheTimeWhenTimesAreReported) {
    const auto path = temporary_path("timed.txt");
    const TestCase registry[] = {make_case("a", passes)};
    RunOptions options = workers(1);
    options.log_file = path.string();
    options.time_limits = TimeLimits{};
    run(registry, options);
    std::string line;
    std::getline(std::istringstream(take_file(path)), line);
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(ok a <\d+\.\d{3}s>)"))) << line;
}

// A benchmark's line carries its nanoseconds per iteration, spread and throughput.
TEST_F(RunLoopTest, LogFileLinesOfBenchmarksCarryTheBenchmarkSummary) {
    const auto path = temporary_path("bench.txt");
    TestCase bench = make_case("bench_case", passes);
    bench.body = bench_body;
    const TestCase registry[] = {bench};
    RunOptions options = workers(1);
    options.run_benchmarks = true;
    options.log_file = path.string();
    run(registry, options);
    std::string line;
    std::getline(std::istringstream(take_file(path)), line);
    // The figures of the line are those the run measured, read back without the formatter.
    std::smatch figures;
    ASSERT_TRUE(std::regex_match(
        line, figures, std::regex(R"( *([0-9,]+\.\d\d) ns/iter \(\+/- ([0-9,]+\.\d\d)\) = (\d+) MB/s bench_case)")))
        << line;
    // Removes thousands separators so the figures can be parsed.
    const auto number = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), ','), text.end());
        return std::stod(text);
    };
    const BenchSummary& summary = finished("bench_case").outcome.summary;
    // The line shows two decimals, so a rounding of up to 0.005 is allowed.
    EXPECT_NEAR(number(figures[1].str()), summary.median, 0.005);
    EXPECT_NEAR(number(figures[2].str()), summary.deviation, 0.005);
    EXPECT_EQ(figures[3].str(), std::to_string(summary.mb_per_second));
}

// The log file's directory does not exist. Its creation fails before any report call, and the OS
// error is printed in its debug form.
TEST_F(RunLoopTest, ALogFileThatCannotBeCreatedEndsTheRunBeforeItStarts) {
    const TestCase registry[] = {make_case("a", passes)};
    RunOptions options = workers(1);
    options.log_file = (temporary_path("missing_dir") / "log.txt").string();
    EXPECT_EQ(run(registry, options), failure_exit_status);
    EXPECT_TRUE(recording.events.empty());
    const testing::SystemError missing = testing::missing_directory_error();
    ASSERT_EQ(error_lines.size(), 1u);
    EXPECT_EQ(error_lines[0], "error: io error when listing tests: OsError { code: " + std::to_string(missing.code) +
                                  ", kind: NotFound, message: \"" + missing.message + "\" }");
}

TEST_F(RunLoopTest, AReportWriteErrorEndsTheRun) {
    // The first on_case_finished returns the error, after its event has been logged.
    recording.fail_on = "finished";
    const testing::SystemError broken_pipe = testing::broken_pipe_error();
    recording.fail_with = os_error(broken_pipe.code);
    const TestCase registry[] = {make_case("a", passes), make_case("b", passes)};
    EXPECT_EQ(run(registry, workers(1)), failure_exit_status);
    // The run stops there: b never starts and "end" is never reported.
    const std::vector<std::string> expected = {"suite 2", "started a", "finished a ok"};
    EXPECT_EQ(recording.events, expected);
    ASSERT_EQ(error_lines.size(), 1u);
    EXPECT_EQ(error_lines[0],
              "error: io error when listing tests: OsError { code: " + std::to_string(broken_pipe.code) +
                  ", kind: BrokenPipe, message: \"" + broken_pipe.message + "\" }");
}

// Shows which thread a body runs on by printing its name.
BodyResult names_its_thread() {
    print(current_thread_name());
    return std::nullopt;
}

// When every thread start fails with the thread-limit error, cases run on the main thread under
// their own names, with no error line.
TEST_F(RunLoopTest, AtTheThreadLimitCasesRunOnTheMainThread) {
    hooks.start_thread = [](const std::string&, std::size_t,
                            std::function<void()>) -> Expected<platform::NativeThread> {
        return os_error(testing::thread_limit_error().code);
    };
    const TestCase registry[] = {make_case("a", names_its_thread), make_case("b", fails_at_once)};
    EXPECT_EQ(run(registry, workers(2)), failure_exit_status);
    EXPECT_EQ(finished("a").outcome.kind, OutcomeKind::Ok);
    EXPECT_EQ(finished("a").output, "a");
    // The failure report still names the case as its thread.
    EXPECT_NE(finished("b").output.find("thread 'b' ("), std::string::npos);
    EXPECT_TRUE(error_lines.empty());
}

// Any other refusal to start a thread ends the run with an error line that gives the OS message
// and code.
TEST_F(RunLoopTest, AnyOtherThreadRefusalStopsTheRun) {
    hooks.start_thread = [](const std::string&, std::size_t,
                            std::function<void()>) -> Expected<platform::NativeThread> {
        return os_error(testing::not_permitted_error().code);
    };
    const TestCase registry[] = {make_case("a", passes)};
    EXPECT_EQ(run(registry, workers(1)), failure_exit_status);
    const testing::SystemError refused = testing::not_permitted_error();
    ASSERT_EQ(error_lines.size(), 1u);
    EXPECT_EQ(error_lines[0], "error: failed to spawn thread to run test: " + refused.message + " (os error " +
                                  std::to_string(refused.code) + ")");
}

TEST_F(RunLoopTest, AThreadThatFailsAfterReportingSuccessTurnsTheSuccessIntoAFailure) {
    // Each case thread throws after its body has returned and its result has been sent.
    hooks.start_thread = [](const std::string& name, std::size_t size, std::function<void()> body) {
        return platform::start_thread(name, size, [body = std::move(body)] {
            body();
            throw std::runtime_error("after the result was sent");
        });
    };
    const TestCase registry[] = {make_case("passes_then_its_thread_fails", passes),
                                 make_case("fails_then_its_thread_fails", fails_at_once)};
    EXPECT_EQ(run(registry, workers(1)), failure_exit_status);
    // A pass that is followed by its thread failing becomes a failure with this message.
    EXPECT_EQ(finished("passes_then_its_thread_fails").outcome.kind, OutcomeKind::FailedWithMessage);
    EXPECT_EQ(finished("passes_then_its_thread_fails").outcome.message, "panicked after reporting success");
    // A case that had already failed stays plainly failed.
    EXPECT_EQ(finished("fails_then_its_thread_fails").outcome.kind, OutcomeKind::Failed);
}

// The first run uses the default of 2 MiB. The second takes the setting exactly, since it lies
// within the allowed range.
TEST_F(RunLoopTest, CaseThreadsGetTheStackSizeSetting) {
    std::vector<std::size_t> sizes;
    hooks.start_thread = [&](const std::string& name, std::size_t size, std::function<void()> body) {
        sizes.push_back(size);
        return platform::start_thread(name, size, std::move(body));
    };
    const TestCase registry[] = {make_case("a", passes)};
    run(registry, workers(1));
    environment["GOLDEN_TEST_MIN_STACK"] = "4194304";
    run(registry, workers(1));
    const std::vector<std::size_t> expected = {2 * 1024 * 1024, 4194304};
    EXPECT_EQ(sizes, expected);
}

struct StackRow {
    std::string setting;
    std::size_t expected;
};

// Below the floor a case would overflow its stack: the size is raised to the floor; beyond what a
// thread can be given it is lowered to the ceiling. A value that is not a whole decimal number
// leaves the default. None of them stops the run.
TEST_F(RunLoopTest, AStackSettingIsHeldBetweenTheFloorAndTheCeilingAndANonNumberLeavesTheDefault) {
    // These guarantee the rows below test three distinct bounds.
    static_assert(least_case_stack_size < default_case_stack_size);
    static_assert(default_case_stack_size < most_case_stack_size);
    // A size below the floor is raised to the floor, and one above the ceiling is lowered to it.
    // Text that is not a plain decimal number (empty, letters, a minus sign, exponent form, or
    // more digits than fit) keeps the default. A leading plus is accepted.
    const StackRow rows[] = {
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
    for (const StackRow& row : rows) {
        SCOPED_TRACE("\"" + row.setting + "\"");
        std::optional<std::size_t> size;
        // Captures the size given for the row's only case thread.
        hooks.start_thread = [&](const std::string& name, std::size_t given, std::function<void()> body) {
            size = given;
            return platform::start_thread(name, given, std::move(body));
        };
        environment["GOLDEN_TEST_MIN_STACK"] = row.setting;
        // Every row runs to success, so no stack setting stops a run.
        EXPECT_EQ(run(registry, workers(1)), 0);
        EXPECT_EQ(size, row.expected);
    }
}

// A listing reports every selected entry through discovery calls and also writes it to the log
// file. It runs nothing.
TEST_F(RunLoopTest, ListingReportsEverySelectedEntryWithoutRunningIt) {
    body_ran = false;
    TestCase ignored = make_case("b_ignored", records_that_it_ran);
    ignored.ignore = true;
    TestCase bench = make_case("c_bench", passes);
    bench.body = bench_body;
    const TestCase registry[] = {make_case("a", records_that_it_ran), ignored, bench};
    const auto path = temporary_path("list.txt");
    RunOptions options;
    options.list = true;
    options.format = ReportFormat::Junit;
    options.log_file = path.string();
    options.color = ColorMode::Always;
    EXPECT_EQ(run(registry, options), 0);
    EXPECT_FALSE(body_ran);
    const std::vector<std::string> expected = {"discovery", "discovered a test", "discovered b_ignored test ignore",
                                               "discovered c_bench benchmark", "completed"};
    EXPECT_EQ(recording.events, expected);
    EXPECT_EQ(recording.format, ReportFormat::Pretty);     // junit lists like pretty
    EXPECT_EQ(colour_requests, std::vector<bool>{false});  // colour is never asked for a listing
    // The ignored case is also counted among the tests.
    EXPECT_EQ(recording.counts.tests, 2u);
    EXPECT_EQ(recording.counts.benchmarks, 1u);
    EXPECT_EQ(recording.counts.ignored, 1u);
    // Each line in the log is the kind of entry and its name.
    EXPECT_EQ(take_file(path), "test a\ntest b_ignored\nbenchmark c_bench\n");
}

// Help and the --logfile warning are printed by the run loop; a failed write of either is an
// error line and status 101, and nothing runs.
TEST_F(RunLoopTest, AFailedWriteOfTheHelpOrAWarningIsAnError) {
    const TestCase registry[] = {make_case("a", records_that_it_ran)};
    const std::string log = temporary_path("warned.log").string();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"suite", "--help"}, std::vector<std::string>{"suite", "--logfile", log}}) {
        SCOPED_TRACE(args[1]);
        error_lines.clear();
        stdout_text.clear();
        body_ran = false;
        // The write to standard output fails once fail_after(10) takes effect, before the help or
        // the warning is complete.
        stdout_sink.fail_after(10);
        EXPECT_EQ(run_tests(registry, args, hooks), failure_exit_status);
        EXPECT_FALSE(body_ran);
        ASSERT_EQ(error_lines.size(), 1u);
        // One error line starting with the failure to print, and status 101 through
        // failure_exit_status.
        EXPECT_EQ(error_lines[0].rfind("error: failed printing to stdout: ", 0), 0u) << error_lines[0];
    }
    // The --logfile run created no case log since nothing ran, but the file is removed in case it
    // exists.
    std::filesystem::remove(log);
}

TEST_F(RunLoopTest, HelpAndTheLogfileWarningReachStandardOutput) {
    const TestCase registry[] = {make_case("a", passes)};
    const std::vector<std::string> help{"/opt/suite", "-h"};
    // Help goes to standard output only, with the default setting names, and runs nothing.
    EXPECT_EQ(run_tests(registry, help, hooks), 0);
    EXPECT_EQ(stdout_text, help_text("/opt/suite"));
    EXPECT_TRUE(recording.events.empty());

    stdout_text.clear();
    const std::string log = temporary_path("warned.log").string();
    const std::vector<std::string> logged{"suite", "--test-threads", "1", "--logfile", log};
    // The warning is printed and the run still goes on to its end.
    EXPECT_EQ(run_tests(registry, logged, hooks), 0);
    EXPECT_EQ(stdout_text, "warning: `--logfile` is deprecated");
    EXPECT_EQ(recording.events.back(), "end");
    std::filesystem::remove(log);
}

TEST_F(RunLoopTest, AnInvalidWorkerCountSettingStopsBeforeAnyCase) {
    // A worker count that is not a number stops the run before any report.
    environment["GOLDEN_TEST_THREADS"] = "zero";
    const TestCase registry[] = {make_case("a", passes)};
    EXPECT_EQ(run(registry), failure_exit_status);
    EXPECT_TRUE(recording.events.empty());
    ASSERT_EQ(error_lines.size(), 1u);
    EXPECT_EQ(error_lines[0],
              "error: the setting GOLDEN_TEST_THREADS is \"zero\", but it should be a positive integer");
}

// The names of all started events, in order, separated by spaces, in the same form as names_of.
std::string started_names(const std::vector<std::string>& events) {
    std::string started;
    for (const auto& event : events) {
        if (event.starts_with("started ")) started += (started.empty() ? "" : " ") + event.substr(8);
    }
    return started;
}

// Shard 1 of 3 takes every third case from position 1: positions 1, 4, 7, 10 and 13, which is 5
// cases, and the other 9 count as filtered out.
TEST_F(RunLoopTest, AShardRunsItsShareShuffledWithinAndCountsTheRestFilteredOut) {
    const std::vector<TestCase> registry = cases_named(suite_names);
    environment["GOLDEN_TEST_TOTAL_SHARDS"] = "3";
    environment["GOLDEN_TEST_SHARD_INDEX"] = "1";
    std::vector<TestCase> share;
    for (std::size_t at = 1; at < registry.size(); at += 3) share.push_back(registry[at]);

    EXPECT_EQ(run(registry, workers(1)), 0);
    EXPECT_EQ(recording.events.front(), "suite 5");
    EXPECT_EQ(started_names(recording.events), names_of(share));
    EXPECT_EQ(recording.final_tally->filtered_out, 9u);

    recording = {};
    RunOptions options = workers(1);
    options.shuffle_seed = 42;
    // With a seed, the shard's share is shuffled: selection comes first, and then the order within
    // it.
    EXPECT_EQ(run(registry, options), 0);
    shuffle_cases(42, share);
    EXPECT_EQ(started_names(recording.events), names_of(share));
    EXPECT_TRUE(error_lines.empty());
}

// The runner's shard settings also split a listing: shard 0 of 2 over five cases lists a, c and e.
TEST_F(RunLoopTest, AListingShowsTheShardAndTouchesTheRunnersStatusFile) {
    const std::vector<TestCase> registry = cases_named({"a", "b", "c", "d", "e"});
    const auto status = temporary_path("shard_status");
    std::filesystem::remove(status);
    environment[settings::runner_total_shards] = "2";
    environment[settings::runner_shard_index] = "0";
    environment[settings::runner_shard_status_file] = status.string();
    RunOptions options;
    options.list = true;
    EXPECT_EQ(run(registry, options), 0);
    const std::vector<std::string> expected = {"discovery", "discovered a test", "discovered c test",
                                               "discovered e test", "completed"};
    EXPECT_EQ(recording.events, expected);
    EXPECT_TRUE(std::filesystem::exists(status));
    // The status file is created and left empty.
    EXPECT_EQ(take_file(status), "");
}

TEST_F(RunLoopTest, InvalidShardSettingsStopARunOrAListingBeforeAnything) {
    struct Row {
        std::map<std::string, std::string> settings;
        bool list;
        std::string error;
    };
    const auto status = temporary_path("unreachable/shard_status");
    // The rows cover a total of zero, an index not below the total, an index without a total, and
    // a status file inside a directory that does not exist. The last row checks only the start of
    // the message, because the OS error text varies.
    const Row rows[] = {
        {{{"GOLDEN_TEST_TOTAL_SHARDS", "0"}, {"GOLDEN_TEST_SHARD_INDEX", "0"}},
         false,
         "error: the setting GOLDEN_TEST_TOTAL_SHARDS is \"0\", but it should be a positive integer"},
        {{{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "2"}, {"TEST_SHARD_STATUS_FILE", "never"}},
         true,
         "error: the setting TEST_SHARD_INDEX is \"2\", but it should be less than TEST_TOTAL_SHARDS (2)"},
        {{{"GOLDEN_TEST_SHARD_INDEX", "0"}},
         true,
         "error: the setting GOLDEN_TEST_SHARD_INDEX is \"0\", but GOLDEN_TEST_TOTAL_SHARDS is not set; set "
         "both or neither"},
        {{{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "1"}, {"TEST_SHARD_STATUS_FILE", status.string()}},
         false,
         "error: could not create the shard status file " + quoted_text(status.string()) + ": "},
    };
    const TestCase registry[] = {make_case("a", records_that_it_ran)};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        // The whole settings map is replaced, so no setting from an earlier row is left.
        environment = row.settings;
        recording = {};
        error_lines.clear();
        body_ran = false;
        RunOptions options = workers(1);
        options.list = row.list;
        EXPECT_EQ(run(registry, options), failure_exit_status);
        EXPECT_FALSE(body_ran);
        EXPECT_TRUE(recording.events.empty());
        ASSERT_EQ(error_lines.size(), 1u);
        EXPECT_TRUE(error_lines[0].starts_with(row.error)) << error_lines[0];
    }
    // An invalid index stops the run before the status file named "never" is created.
    EXPECT_FALSE(std::filesystem::exists("never"));
}

}  // namespace
}  // namespace harness
