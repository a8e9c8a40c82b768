// The log file's lines, and what a log file that cannot be made or a failed write of the report
// does to a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "runner/outcome.h"
#include "unittests/platform/test_environment.h"
#include "unittests/runner/run_loop_fixture.h"

namespace harness::testing {
namespace {

// Each result gives one line of its status and then the case's name. An ignored case's reason
// follows "ignored:", and a must_fail case that passes is logged as failed with its message. One
// worker keeps the lines in registry order, which the exact expected text needs.
TEST_F(RunLoopTest, LogFileGetsOneLinePerResult) {
    const auto path = temporary_path("log.txt");
    const TestCase registry[] = {make_case("a", passes), make_case("b", fails_at_once),
                                 ignored(make_case("c_ignored", passes), "why not"),
                                 ignored(make_case("d_ignored", passes)), must_fail(make_case("e_must_fail", passes))};
    RunOptions options = workers(1);
    options.log_file = path.string();
    run(registry, options);
    // b fails without a message, so its line is plain "failed b". d has no reason, so its line is
    // plain "ignored d_ignored".
    EXPECT_EQ(take_file(path),
              "ok a\nfailed b\nignored: why not c_ignored\nignored d_ignored\n"
              "failed: test did not panic as expected at unittests\\runner\\run_loop_fixture.cpp:10:4 e_must_fail\n");
}

TEST_F(RunLoopTest, LogFileLinesCarryTheTimeWhenTimesAreReported) {
    const auto path = temporary_path("timed.txt");
    const TestCase registry[] = {make_case("a", passes)};
    RunOptions options = workers(1);
    options.log_file = path.string();
    // A default TimeLimits turns time reporting on, and each log line then ends with the time in
    // seconds to three decimals, such as "ok a <0.001s>".
    options.time_limits = TimeLimits{};
    run(registry, options);
    std::string line;
    // The registry holds one case, so the first line of the file is that case's line.
    std::getline(std::istringstream(take_file(path)), line);
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(ok a <\d+\.\d{3}s>)"))) << line;
}

TEST_F(RunLoopTest, LogFileLinesOfBenchmarksCarryTheBenchmarkSummary) {
    const auto path = temporary_path("bench.txt");
    TestCase bench = make_case("bench_case", passes);
    // With bench_body the case is a benchmark, and run_benchmarks below makes the run measure it
    // rather than run it once as a case.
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
    // Group 1 is the median per iteration and group 2 the deviation, both with thousands commas
    // and two decimals. Group 3 is the integer MB/s. The leading spaces allow the figure to be
    // padded.
    ASSERT_TRUE(std::regex_match(
        line, figures, std::regex(R"( *([0-9,]+\.\d\d) ns/iter \(\+/- ([0-9,]+\.\d\d)\) = (\d+) MB/s bench_case)")))
        << line;
    // Strips the thousands commas before parsing, so "1,234.56" becomes 1234.56.
    const auto number = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), ','), text.end());
        return std::stod(text);
    };
    const BenchSummary& summary = finished("bench_case").outcome.summary;
    // The line rounds to two decimals, so a tolerance of 0.005 covers the rounding.
    EXPECT_NEAR(number(figures[1].str()), summary.median, 0.005);
    EXPECT_NEAR(number(figures[2].str()), summary.deviation, 0.005);
    // The MB/s figure is an integer, so it is compared as exact text.
    EXPECT_EQ(figures[3].str(), std::to_string(summary.mb_per_second));
}

// The log file's directory does not exist, so opening it fails. The run ends with the failure
// status before any event is recorded and prints one NotFound error line.
TEST_F(RunLoopTest, ALogFileThatCannotBeCreatedEndsTheRunBeforeItStarts) {
    const TestCase registry[] = {make_case("a", passes)};
    RunOptions options = workers(1);
    options.log_file = (temporary_path("missing_dir") / "log.txt").string();
    EXPECT_EQ(run(registry, options), failure_exit_status);
    EXPECT_TRUE(recording.events.empty());
    // The code and message come from the platform's own missing-directory error, so the expected
    // line matches on each system.
    const SystemError missing = missing_directory_error();
    ASSERT_EQ(error_lines.size(), 1u);
    EXPECT_EQ(error_lines[0], "error: io error when running tests: OsError { code: " + std::to_string(missing.code) +
                                  ", kind: NotFound, message: \"" + missing.message + "\" }");
}

// The first failed write ends the run or the listing at the operation that failed, with one
// error line whose words say which of the two it ended.
TEST_F(RunLoopTest, AReportWriteErrorEndsTheRunOrTheListingAndSaysWhich) {
    // operation is the recorded call made to fail, list chooses listing over running, events is
    // every event recorded, and doing is the word the error line uses.
    struct Row {
        std::string_view operation;
        bool list;
        std::vector<std::string> events;
        std::string_view doing;
    };
    // The failing operation is itself recorded and nothing after it is. For example, a failure at
    // "finished" leaves b never started.
    const Row rows[] = {
        {"suite", false, {"suite 2"}, "running"},
        {"started", false, {"suite 2", "started a"}, "running"},
        {"finished", false, {"suite 2", "started a", "finished a ok"}, "running"},
        {"end", false, {"suite 2", "started a", "finished a ok", "started b", "finished b ok", "end"}, "running"},
        {"discovery", true, {"discovery"}, "listing"},
        {"discovered", true, {"discovery", "discovered a test"}, "listing"},
        {"completed", true, {"discovery", "discovered a test", "discovered b test", "completed"}, "listing"},
    };
    const SystemError broken_pipe = broken_pipe_error();
    const TestCase registry[] = {make_case("a", passes), make_case("b", passes)};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.operation));
        // The recording and its failure setting are reset for each row, so that events and fail_on
        // do not carry over.
        recording = {};
        error_lines.clear();
        recording.fail_on = std::string(row.operation);
        recording.fail_with = os_error(broken_pipe.code);
        RunOptions options = workers(1);
        options.list = row.list;
        EXPECT_EQ(run(registry, options), failure_exit_status);
        // The events stop at the operation that failed, so the first failed write ends the run or
        // the listing.
        EXPECT_EQ(recording.events, row.events);
        ASSERT_EQ(error_lines.size(), 1u);
        // The error reports the OS error as kind BrokenPipe with the system's code and message.
        // Only the running or listing word differs between rows.
        EXPECT_EQ(error_lines[0], "error: io error when " + std::string(row.doing) +
                                      " tests: OsError { code: " + std::to_string(broken_pipe.code) +
                                      ", kind: BrokenPipe, message: \"" + broken_pipe.message + "\" }");
    }
}

}  // namespace
}  // namespace harness::testing
