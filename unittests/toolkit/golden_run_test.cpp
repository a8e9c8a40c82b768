// A suite's bounded run of a program, against the suite's fault double: the time limit and the
// output bound of its own settings, named by its own prefix, and bless mode after a run that was
// ended from outside.
#include "harness/golden.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>

#include <gtest/gtest.h>

#include "harness/error.h"
#include "harness/temp_directory.h"
#include "unittests/toolkit/golden_test_support.h"

namespace harness {
namespace {

using namespace std::chrono_literals;
using testing::failure_of;
using testing::lookup_of;

// The fault double's path comes from the macro GL_FAULT_KRO. Every request in this file runs it,
// and the expected failure texts are built from the same string, so they match whatever path the
// macro holds.
constexpr const char* fault_kro = GL_FAULT_KRO;

// Each suite here reads only settings named with SORT_SUITE_. A GOLDEN_LIVE_ entry in a lookup
// belongs to another suite and has to be ignored; the first test shows this with a 1000 s
// GOLDEN_LIVE_TIMEOUT that never applies.
GoldenSetup sort_suite(const std::filesystem::path& directory) {
    GoldenSetup setup;
    setup.settings_prefix = "SORT_SUITE_";
    setup.directory = directory;
    return setup;
}

// argv[0] is the double's own path, followed by sort and "two words". The space makes command_text
// quote that argument in every message below. FAULT_KRO_MODE is appended after the caller's
// variables, so every request carries a mode.
Command fault_double(std::string mode, std::vector<std::pair<std::string, std::string>> environment = {}) {
    Command request;
    request.program = fault_kro;
    request.arguments = {fault_kro, "sort", "two words"};
    request.environment = std::move(environment);
    request.environment.emplace_back("FAULT_KRO_MODE", std::move(mode));
    return request;
}

TEST(GoldenRun, ARunPastTheSuitesTimeLimitStopsTheCaseNamingTheCommandAndTheSetting) {
    GoldenSuite suite(sort_suite("golden"));
    ASSERT_EQ(suite.prepare(lookup_of({{"SORT_SUITE_TIMEOUT", "0.25"}, {"GOLDEN_LIVE_TIMEOUT", "1000"}})).message(),
              "");
    std::uint_least32_t line = 0;
    const auto failure = failure_of([&] {
        // The expected line is the one below this, where suite.run is called. The later location
        // check therefore proves that the failure points at the caller's line and not somewhere
        // inside the harness.
        line = SourceLocation::current().line() + 1;  // the next line
        (void)suite.run(fault_double("sleep"));
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->location().line(), line);
    // The head holds three parts: the command text, the limit in seconds with the setting it came
    // from (0.25 from SORT_SUITE_TIMEOUT), and the statement that the process tree was ended.
    const std::string head = std::string(fault_kro) +
                             " sort \"two words\" did not finish within the time limit of 0.25 s "
                             "(SORT_SUITE_TIMEOUT); it was ended with every process it started";
    // What it printed before the hang follows, quoted.
    const std::string message = failure->message();
    // Only the head is compared exactly. The tail goes through a regex because the double printed
    // its process id, which differs on each run.
    ASSERT_EQ(message.substr(0, head.size()), head) << message;
    EXPECT_TRUE(std::regex_match(message.substr(head.size()),
                                 std::regex("\nstandard output until it was cut short: \"pid [0-9]+\\\\n\"")))
        << message;

    // A run that printed nothing before its time limit: the message alone.
    auto empty = TempDirectory::create("golden_run.", "an empty directory");
    ASSERT_TRUE(empty);
    // With these two variables the double is expected to print nothing before it hangs. The
    // message is then exactly the head, with no quoted-output section after it.
    const auto silent = failure_of([&] {
        (void)suite.run(
            fault_double("sleep", {{"FAULT_KRO_SLEEP_ARG", "absent"}, {"FAULT_KRO_PID_DIR", empty->path().string()}}));
    });
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->message(), head);
}

TEST(GoldenRun, ARequestsOwnTimeLimitWinsOverTheSuites) {
    GoldenSuite suite(sort_suite("golden"));
    ASSERT_EQ(suite.prepare(lookup_of({{"SORT_SUITE_TIMEOUT", "1000"}})).message(), "");
    // The request asks for 200 ms while the setting allows 1000 s. The message shows 0.2 s and
    // still names SORT_SUITE_TIMEOUT as the setting.
    Command request = fault_double("sleep");
    request.time_limit = 200ms;
    const auto failure = failure_of([&] { (void)suite.run(request); });
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->message().find("within the time limit of 0.2 s (SORT_SUITE_TIMEOUT)"), std::string::npos)
        << failure->message();
}

TEST(GoldenRun, OutputPastTheSuitesBoundStopsTheCaseNamingTheStreamAndTheSetting) {
    GoldenSuite suite(sort_suite("golden"));
    ASSERT_EQ(suite.prepare(lookup_of({{"SORT_SUITE_MAX_OUTPUT", "4096"}})).message(), "");
    // 4097 bytes is one past the 4096 bound, so the case fails. The message states that the stream
    // was drained to its end even though the bytes were dropped.
    auto failure = failure_of([&] { (void)suite.run(fault_double("flood", {{"FAULT_KRO_BYTES", "4097"}})); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "standard output and standard error of `" + std::string(fault_kro) +
                                      " sort \"two words\"` passed the bound of 4096 bytes per stream "
                                      "(SORT_SUITE_MAX_OUTPUT); it was read to its end but not kept");
    // At the bound the run keeps everything; the request's own bound gives way to the suite's.
    Command request = fault_double("flood", {{"FAULT_KRO_BYTES", "4096"}});
    // With a bound of 1 byte in force, a 4096-byte flood would fail. It passes whole here because
    // the suite's 4096 is used, and 4096 is exactly at that bound, not past it.
    request.output_limit = 1;
    const auto run = suite.run(request);
    ASSERT_TRUE(run) << run.error().message();
    EXPECT_EQ(run->stdout_bytes.size(), 4096u);
    EXPECT_EQ(golden_exit_code(run->status), 0);
}

TEST(GoldenRun, AProgramThatCannotStartIsAnErrorOfTheRun) {
    GoldenSuite suite(sort_suite("golden"));
    Command request;
    request.program = "/no/such/program";
    request.arguments = {"/no/such/program"};
    // No prepare call is needed here. A program that cannot start comes back as an error value
    // from run, not as a thrown CaseFailure.
    EXPECT_FALSE(suite.run(request));
}

// A program ended from outside (SIGKILL; on Windows TerminateProcess with an error status) never
// has its output blessed, and its golden file stays as it was.
TEST(GoldenRun, BlessModeNeverWritesWhatARunEndedFromOutsideGave) {
    // A fresh temporary golden directory starts empty, so the existence checks below can only see
    // files that this test's bless mode wrote.
    TempDirectory golden = TempDirectory::create("golden_test.").value();
    GoldenSuite suite(sort_suite(golden.path()));
    ASSERT_EQ(suite.prepare(lookup_of({{"SORT_SUITE_BLESS", "1"}})).message(), "");
    const auto run = suite.run(fault_double("signal"));
    ASSERT_TRUE(run) << run.error().message();
    // A run that ended through the signal mode still returns a value. Its exit code is one that
    // ended_on_its_own rejects, and that rejection is what blocks blessing below.
    EXPECT_FALSE(ended_on_its_own(golden_exit_code(run->status))) << golden_exit_code(run->status);
    EXPECT_TRUE(failure_of([&] { suite.check_exit_code(*run, "killed"); }));
    EXPECT_TRUE(failure_of([&] { suite.check_stdout(*run, "killed"); }));
    EXPECT_FALSE(std::filesystem::exists(golden.path() / "killed.exitcode"));
    EXPECT_FALSE(std::filesystem::exists(golden.path() / "killed.stdout"));
    EXPECT_TRUE(suite.take_blessed_files().empty());
    // The same program ending on its own is blessed.
    const auto finished = suite.run(fault_double("scripted", {{"FAULT_KRO_STDOUT", "done"}, {"FAULT_KRO_EXIT", "3"}}));
    ASSERT_TRUE(finished) << finished.error().message();
    suite.check_exit_code(*finished, "finished");
    suite.check_stdout(*finished, "finished");
    EXPECT_EQ(read_exit_code_file(golden.path() / "finished.exitcode"), 3);
    EXPECT_EQ(read_golden_file(golden.path() / "finished.stdout"), to_bytes("done"));
}

TEST(FailureText, NamesCommandsAndDurationsReadably) {
    // A bare path stays unquoted. Empty arguments and arguments with a space or tab are quoted,
    // and inside the quotes a backslash is doubled and a tab is written as \t.
    EXPECT_EQ(command_text({"/bin/kro", "live", "list"}), "/bin/kro live list");
    EXPECT_EQ(command_text({"C:\\kro.exe", "live", "", "a b", "tab\t"}),
              "\"C:\\\\kro.exe\" live \"\" \"a b\" \"tab\\t\"");
    struct Row {
        std::int64_t nanoseconds;
        std::string_view text;
    };
    // Seconds are printed without trailing zeros, down to single nanoseconds, and never in
    // exponent form: 10^15 ns prints as 1000000 s.
    constexpr Row rows[] = {{30'000'000'000, "30 s"},
                            {2'500'000'000, "2.5 s"},
                            {250'000'000, "0.25 s"},
                            {1, "0.000000001 s"},
                            {1'000'000'000'000'000, "1000000 s"}};
    for (const Row& row : rows) EXPECT_EQ(seconds_text(std::chrono::nanoseconds(row.nanoseconds)), row.text);
}

}  // namespace
}  // namespace harness
