// What comes before and after the cases: the suite's preparation and end of run, the interrupt
// clean-up, listings, help and the settings that stop a run before its first case.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runner/help_text.h"
#include "unittests/runner/run_loop_fixture.h"

namespace harness::testing {
namespace {

// The preparation hook reads settings through the Lookup it is given, which sees the fixture's
// environment. Returning an Error makes the run print it with an "error: " prefix and return the
// failure status. It also skips the case body, the report and the suite's end-of-run hook.
TEST_F(RunLoopTest, TheSuitesPreparationReadsTheSettingsAndCanStopTheRunBeforeAnyCase) {
    const TestCase registry[] = {make_case("a", records_that_it_ran)};
    environment["SUITE_SETTING"] = "bad";
    std::optional<std::string> seen;
    bool finished_called = false;
    hooks.suite.prepare = [&](const settings::Lookup& lookup) {
        seen = lookup("SUITE_SETTING");
        return Error("the setting SUITE_SETTING is bad");
    };
    hooks.suite.finished = [&] { finished_called = true; };
    EXPECT_EQ(run(registry, workers(1)), failure_exit_status);
    EXPECT_EQ(seen, "bad");
    EXPECT_FALSE(body_ran);
    EXPECT_FALSE(finished_called);
    EXPECT_TRUE(recording.events.empty());
    EXPECT_EQ(error_lines, std::vector<std::string>{"error: the setting SUITE_SETTING is bad"});
}

// One passing case makes four events: "suite 1", "started a", "finished a ok" and "end". "finished
// after 4" therefore shows the end-of-run hook is called only once the report has closed.
TEST_F(RunLoopTest, TheSuitesEndOfRunFollowsTheReportAndAListingPreparesNothing) {
    const TestCase registry[] = {make_case("a", passes)};
    std::vector<std::string> calls;
    hooks.suite.prepare = [&](const settings::Lookup&) {
        calls.push_back("prepare");
        return Error::success();
    };
    hooks.suite.finished = [&] { calls.push_back("finished after " + std::to_string(recording.events.size())); };
    EXPECT_EQ(run(registry, workers(1)), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"prepare", "finished after 4"}));
    EXPECT_EQ(recording.events.back(), "end");

    // A listing calls neither the preparation nor the end-of-run hook.
    calls.clear();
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
    // why labels the row for SCOPED_TRACE, and calls is the exact hook sequence expected for it.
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
    // The fixture's starter is copied before hooks.start_thread is replaced. Calling
    // hooks.start_thread inside the new lambda would call the lambda itself rather than the real
    // starter.
    const auto start_thread = hooks.start_thread;
    hooks.start_thread = [&](const std::string& name, std::size_t stack, std::function<void()> body) {
        calls.push_back("case thread");
        return start_thread(name, stack, std::move(body));
    };
    // These hooks stay the same for every row and only append to calls, which is cleared per row.
    hooks.suite.finished = [&] { calls.push_back("finished"); };
    hooks.interrupts.install = [&] { calls.push_back("install"); };
    hooks.interrupts.clean_up = [&] { calls.push_back("clean up"); };
    hooks.interrupts.hand_back = [&] { calls.push_back("hand back"); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        calls.clear();
        // Set again for each row because it captures the current row to decide whether preparation
        // fails.
        hooks.suite.prepare = [&](const settings::Lookup&) {
            calls.push_back("prepare");
            return row.prepare_fails ? Error("a bad setting") : Error::success();
        };
        const TestCase registry[] = {make_case("a", row.body)};
        RunOptions options = workers(1);
        options.list = row.list;
        EXPECT_EQ(run(registry, options), row.status);
        EXPECT_EQ(calls, row.calls);
    }
}

// The benchmark is made by giving a case bench_body. Listing with the JUnit format, a log file and
// colour forced on checks three things. The report is still created as Pretty, colour is asked for
// once and answered false, and the log file gets one "kind name" line per entry. The ignored case
// counts among the tests as well as among the ignored.
TEST_F(RunLoopTest, ListingReportsEverySelectedEntryWithoutRunningIt) {
    TestCase bench = make_case("c_bench", passes);
    bench.body = bench_body;
    const TestCase registry[] = {make_case("a", records_that_it_ran),
                                 ignored(make_case("b_ignored", records_that_it_ran)), bench};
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
    EXPECT_EQ(recording.counts.tests, 2u);
    EXPECT_EQ(recording.counts.benchmarks, 1u);
    EXPECT_EQ(recording.counts.ignored, 1u);
    EXPECT_EQ(take_file(path), "test a\ntest b_ignored\nbenchmark c_bench\n");
}

// run_tests takes an argument list whose first entry is the program path, which help_text uses.
// "-h" prints the help, returns 0 and starts no report.
TEST_F(RunLoopTest, HelpAndTheLogfileWarningReachStandardOutput) {
    const TestCase registry[] = {make_case("a", passes)};
    const std::vector<std::string> help{"/opt/suite", "-h"};
    EXPECT_EQ(run_tests(registry, help, hooks), 0);
    EXPECT_EQ(stdout_text, help_text("/opt/suite"));
    EXPECT_TRUE(recording.events.empty());

    stdout_text.clear();
    const std::string log = temporary_path("warned.log").string();
    // --logfile only warns on standard output; the run goes on to "end". The file is removed
    // afterwards so later runs start without it.
    const std::vector<std::string> logged{"suite", "--test-threads", "1", "--logfile", log};
    EXPECT_EQ(run_tests(registry, logged, hooks), 0);
    EXPECT_EQ(stdout_text, "warning: `--logfile` is deprecated");
    EXPECT_EQ(recording.events.back(), "end");
    std::filesystem::remove(log);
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
        // Armed again in each pass because each argument list is a separate run_tests call that
        // writes to standard output anew.
        stdout_sink.fail_after(10);
        EXPECT_EQ(run_tests(registry, args, hooks), failure_exit_status);
        EXPECT_FALSE(body_ran);
        ASSERT_EQ(error_lines.size(), 1u);
        // rfind from position 0 returns 0 only when the line begins with that text, so this is a
        // prefix check; the failure's reason follows it.
        EXPECT_EQ(error_lines[0].rfind("error: failed printing to stdout: ", 0), 0u) << error_lines[0];
    }
    std::filesystem::remove(log);
}

// Uses run's default options. A worker count that is not a positive integer is rejected with the
// setting's name and quoted value before any report event.
TEST_F(RunLoopTest, AnInvalidWorkerCountSettingStopsBeforeAnyCase) {
    environment["GOLDEN_TEST_THREADS"] = "zero";
    const TestCase registry[] = {make_case("a", passes)};
    EXPECT_EQ(run(registry), failure_exit_status);
    EXPECT_TRUE(recording.events.empty());
    ASSERT_EQ(error_lines.size(), 1u);
    EXPECT_EQ(error_lines[0],
              "error: the setting GOLDEN_TEST_THREADS is \"zero\", but it should be a positive integer");
}

// The suite's audit follows the end of run and learns whether every case of the registry ran; a
// false answer fails a run whose cases all passed.
TEST_F(RunLoopTest, TheAuditLearnsWhetherEveryCaseRanAndCanFailTheRun) {
    // verdict is what the audit hook returns; every_case_ran is the flag the hook is expected to
    // receive.
    struct Row {
        const char* why;
        std::vector<std::string> filters;
        std::vector<std::string> skip;
        IgnoredMode ignored;
        bool verdict;
        bool every_case_ran;
        int status;
    };
    const Row rows[] = {
        {"every case, ignored ones included", {}, {}, IgnoredMode::Include, true, true, 0},
        {"a failing audit", {}, {}, IgnoredMode::Include, false, true, failure_exit_status},
        {"an ignored case left out", {}, {}, IgnoredMode::Skip, true, false, 0},
        {"only the ignored cases", {}, {}, IgnoredMode::Only, true, false, 0},
        {"a filter", {"a"}, {}, IgnoredMode::Include, true, false, 0},
        {"a skip", {}, {"b"}, IgnoredMode::Include, true, false, 0},
    };
    // Case b is ignored, so the audit hears that every case ran only when ignored cases are
    // included and no filter or skip leaves one out.
    const TestCase registry[] = {make_case("a", passes), ignored(make_case("b", passes))};
    std::vector<std::string> calls;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        calls.clear();
        hooks.suite.finished = [&] { calls.push_back("finished"); };
        // Every case that runs here passes, so passed is true in each row. Only the audit's
        // verdict decides the status: false fails the run.
        hooks.suite.audit = [&](bool every_case_ran, bool passed) {
            EXPECT_TRUE(passed);
            calls.push_back(every_case_ran ? "audit of every case" : "audit of some cases");
            return row.verdict;
        };
        RunOptions options = workers(1);
        options.filters = row.filters;
        options.skip = row.skip;
        options.ignored = row.ignored;
        EXPECT_EQ(run(registry, options), row.status);
        EXPECT_EQ(calls, (std::vector<std::string>{
                             "finished", row.every_case_ran ? "audit of every case" : "audit of some cases"}));
    }
    // A failing run gives the audit passed = false. The audit answering true cannot turn that
    // failure into status 0.
    const TestCase failing[] = {make_case("a", fails_check)};
    std::optional<bool> passed_seen;
    hooks.suite.audit = [&](bool, bool passed) {
        passed_seen = passed;
        return true;
    };
    EXPECT_EQ(run(failing, workers(1)), failure_exit_status);
    EXPECT_EQ(passed_seen, false);
}

}  // namespace
}  // namespace harness::testing
