// The program runner (harness/process.h), run against the fault double: how a program ended, its
// standard input, its environment, its time, and the processes it leaves behind.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/checks.h"
#include "harness/error.h"
#include "harness/process.h"
#include "unittests/platform/test_environment.h"
#include "unittests/suite/process_probe.h"
#include "unittests/suite/suite_test_support.h"
#include "unittests/support/exit_status_printing.h"

namespace harness {
namespace {

using golden_live::testing::ScopedEnv;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* fault_kro = GL_FAULT_KRO;

// The fault double in `mode`, with more of its settings.
Command double_in_mode(const char* mode, std::vector<std::pair<std::string, std::string>> settings = {}) {
    Command command;
    command.program = fault_kro;
    command.arguments = {fault_kro, "live"};
    command.environment = {{"FAULT_KRO_MODE", mode}};
    command.environment.insert(command.environment.end(), settings.begin(), settings.end());
    return command;
}

CommandResult run_ok(const Command& command) {
    auto result = run_command(command);
    if (!result) {
        ADD_FAILURE() << result.error().message();
        return CommandResult{};
    }
    return std::move(result).value();
}

std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> result;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Every byte value, in an order that no shift of the text leaves unchanged.
std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return text;
}

bool posix() { return testing::posix_system(); }

struct StatusRow {
    ExitStatus status;
    ExitStatus::Kind kind;
    std::int32_t code;
    const char* text;
    const char* windows_text;  // where Windows, which names no signals, reads otherwise
};

const StatusRow status_rows[] = {
    {ExitStatus::exited(0), ExitStatus::Kind::Exited, 0, "exited with 0", nullptr},
    {ExitStatus::exited(1), ExitStatus::Kind::Exited, 1, "exited with 1", nullptr},
    {ExitStatus::exited(-1), ExitStatus::Kind::Exited, -1, "exited with -1", nullptr},
    {ExitStatus::exited(0x7fffffff), ExitStatus::Kind::Exited, 0x7fffffff, "exited with 2147483647", nullptr},
    {ExitStatus::signalled(9), ExitStatus::Kind::Signalled, 9, "killed by signal 9 (SIGKILL)", "killed by signal 9"},
    {ExitStatus::signalled(15), ExitStatus::Kind::Signalled, 15, "killed by signal 15 (SIGTERM)",
     "killed by signal 15"},
    {ExitStatus::signalled(200), ExitStatus::Kind::Signalled, 200, "killed by signal 200", nullptr},
    {ExitStatus::error_status(0xC0000005), ExitStatus::Kind::ErrorStatus, static_cast<std::int32_t>(0xC0000005),
     "ended with status 0xC0000005", nullptr},
    {ExitStatus::error_status(0xC000013A), ExitStatus::Kind::ErrorStatus, static_cast<std::int32_t>(0xC000013A),
     "ended with status 0xC000013A", nullptr},
    {ExitStatus::error_status(0xFFFFFFFF), ExitStatus::Kind::ErrorStatus, -1, "ended with status 0xFFFFFFFF", nullptr},
};

TEST(ExitStatus, TellsItsKindCodeAndText) {
    for (const StatusRow& row : status_rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.status.kind(), row.kind);
        EXPECT_EQ(row.status.code(), row.code);
        EXPECT_EQ(row.status.exited(), row.kind == ExitStatus::Kind::Exited);
        EXPECT_EQ(row.status.text(), !posix() && row.windows_text != nullptr ? row.windows_text : row.text);
    }
}

TEST(ExitStatus, EqualsOnlyTheSameKindWithTheSameCode) {
    for (const StatusRow& left : status_rows) {
        for (const StatusRow& right : status_rows) {
            const bool same = left.kind == right.kind && left.code == right.code;
            EXPECT_EQ(left.status == right.status, same) << left.text << " and " << right.text;
        }
    }
    EXPECT_NE(ExitStatus::exited(9), ExitStatus::signalled(9));
    EXPECT_NE(ExitStatus::exited(-1), ExitStatus::error_status(0xFFFFFFFF));
}

// The equality check shows both sides as text, as a failure message should read.
TEST(ExitStatus, AFailedCheckShowsBothStatusesAsText) {
    const auto failure = golden_live::testing::failure_of(
        [] { check_eq(ExitStatus::signalled(9), ExitStatus::exited(0), "exit status"); });
    ASSERT_TRUE(failure);
    const std::string left = posix() ? "killed by signal 9 (SIGKILL)" : "killed by signal 9";
    EXPECT_EQ(failure->message(),
              "assertion `left == right` failed: exit status\n  left: " + left + "\n right: exited with 0");
}

struct EndRow {
    const char* why;
    Command command;
    ExitStatus posix_status;
    std::optional<ExitStatus> windows_status;  // none: the row is POSIX only
    const char* output;
};

TEST(RunCommand, ReportsHowTheProgramEnded) {
    const EndRow rows[] = {
        {"an exit code of 1", double_in_mode("scripted", {{"FAULT_KRO_EXIT", "1"}, {"FAULT_KRO_STDOUT", "one"}}),
         ExitStatus::exited(1), ExitStatus::exited(1), "one"},
        {"an exit code of 0", double_in_mode("scripted", {{"FAULT_KRO_STDOUT", "zero"}}), ExitStatus::exited(0),
         ExitStatus::exited(0), "zero"},
        {"killed from within", double_in_mode("signal"), ExitStatus::signalled(9), ExitStatus::error_status(0xC000013A),
         "about to die\n"},
        {"a crash", double_in_mode("segv"), ExitStatus::signalled(SIGSEGV), std::nullopt, "about to crash\n"},
    };
    for (const EndRow& row : rows) {
        SCOPED_TRACE(row.why);
        if (!posix() && !row.windows_status) continue;
        const CommandResult result = run_ok(row.command);
        EXPECT_EQ(result.status, posix() ? row.posix_status : *row.windows_status);
        EXPECT_EQ(as_chars(result.stdout_bytes), row.output);
        EXPECT_FALSE(result.timed_out);
    }
    if (posix()) {
        EXPECT_EQ(run_ok(double_in_mode("signal")).status.text(), "killed by signal 9 (SIGKILL)");
    }
    EXPECT_EQ(run_ok(double_in_mode("scripted", {{"FAULT_KRO_EXIT", "1"}})).status.text(), "exited with 1");
}

TEST(RunCommand, MergedStandardErrorGoesToTheOutputPipeInTheOrderWritten) {
    Command command = double_in_mode("scripted", {{"FAULT_KRO_STDOUT", "out\\n"}, {"FAULT_KRO_STDERR", "err\\n"}});
    const CommandResult apart = run_ok(command);
    EXPECT_EQ(as_chars(apart.stdout_bytes), "out\n");
    EXPECT_EQ(as_chars(apart.stderr_bytes), "err\n");
    command.merge_stderr = true;
    const CommandResult merged = run_ok(command);
    EXPECT_EQ(as_chars(merged.stdout_bytes), "out\nerr\n");
    EXPECT_EQ(as_chars(merged.stderr_bytes), "");
    EXPECT_EQ(merged.status, ExitStatus::exited(0));
}

TEST(RunCommand, PassesTheArgumentsExactlyTheProgramsOwnNameFirst) {
    Command command = double_in_mode("report");
    command.arguments = {"any name", "", "two words", "quote\"d", "back\\slash\\", "caf\xc3\xa9", "$HOME;*"};
    const CommandResult result = run_ok(command);
    std::vector<std::string> got = lines(as_chars(result.stdout_bytes));
    got.resize(std::min(got.size(), command.arguments.size()));
    std::vector<std::string> expected;
    for (const std::string& argument : command.arguments) expected.push_back("arg=" + argument);
    EXPECT_EQ(got, expected);
}

// cmd /c reads the rest of its command line itself: a line with quotes, an & and a trailing
// backslash reaches it as written, which the C runtime's escapes (\") would break.
TEST(RunCommand, GivesCmdItsLastArgumentAsWritten) {
    if (posix()) GTEST_SKIP() << "cmd reads its own command line on Windows only";
    const char* comspec = std::getenv("COMSPEC");
    ASSERT_NE(comspec, nullptr);
    Command command;
    command.program = comspec;
    command.arguments = {"cmd", "/c", "echo \"a b\"& echo two\\"};
    command.last_argument_verbatim = true;
    const CommandResult result = run_ok(command);
    EXPECT_EQ(result.status, ExitStatus::exited(0));
    EXPECT_EQ(as_chars(result.stdout_bytes), "\"a b\"\r\ntwo\\\r\n");
}

struct InputRow {
    const char* why;
    std::optional<std::string> input;
};

// The double echoes what it reads; the runner reads its output while it writes its input, so
// neither waits for a full pipe that nobody empties.
TEST(RunCommand, FeedsTheStandardInputWhileItReadsTheOutputAndThenClosesIt) {
    const InputRow rows[] = {
        {"no input: closed at once", std::nullopt},
        {"an empty input", std::string()},
        {"a line", std::string("one line\n")},
        {"every byte value, line ends and NULs untouched", pattern(4096)},
        {"far more than a pipe holds, echoed as it is read", pattern((8u << 20) + 17)},
    };
    for (const InputRow& row : rows) {
        SCOPED_TRACE(row.why);
        Command command = double_in_mode("echo-stdin");
        command.standard_input = row.input;
        // Only a fault makes the run take this long; it then fails instead of hanging.
        command.time_limit = seconds{120};
        const CommandResult result = run_ok(command);
        EXPECT_EQ(result.status, ExitStatus::exited(0));
        EXPECT_FALSE(result.timed_out);
        EXPECT_TRUE(as_chars(result.stdout_bytes) == row.input.value_or("")) << result.stdout_bytes.size() << " bytes";
    }
}

struct UnreadRow {
    const char* why;
    Command command;
    bool timed_out;
};

// The input is bigger than any pipe holds, so the writer waits for room that never comes: it
// stops when the program is gone, and the runner is never ended by a broken pipe.
TEST(RunCommand, AProgramThatNeverReadsItsInputNeitherHoldsNorEndsTheRun) {
    Command timed = double_in_mode("sleep");
    timed.time_limit = milliseconds{1500};
    const UnreadRow rows[] = {
        {"a program that exits at once", double_in_mode("scripted", {{"FAULT_KRO_STDOUT", "done"}}), false},
        {"a program that sleeps a moment and exits", double_in_mode("sleep", {{"FAULT_KRO_SECONDS", "1"}}), false},
        {"a program ended by the time limit", timed, true},
    };
    for (const UnreadRow& row : rows) {
        SCOPED_TRACE(row.why);
        Command command = row.command;
        command.standard_input = pattern(4u << 20);
        const CommandResult result = run_ok(command);
        EXPECT_EQ(result.timed_out, row.timed_out);
        if (!row.timed_out) {
            EXPECT_EQ(result.status, ExitStatus::exited(0));
        }
    }
}

struct EnvironmentRow {
    const char* why;
    std::vector<std::string> unset;
    std::vector<std::pair<std::string, std::string>> set;
    const char* posix_line;
    const char* windows_line;
};

TEST(RunCommand, RemovesInheritedVariablesAndSetsOthersOnTop) {
    ScopedEnv inherited("FAULT_KRO_INHERITED", "from the runner");
    const EnvironmentRow rows[] = {
        {"inherited as it is", {}, {}, "FAULT_KRO_INHERITED=from the runner", "FAULT_KRO_INHERITED=from the runner"},
        {"removed", {"FAULT_KRO_INHERITED"}, {}, "FAULT_KRO_INHERITED=<unset>", "FAULT_KRO_INHERITED=<unset>"},
        {"a name in other case: another variable on POSIX, the same on Windows",
         {"fault_kro_inherited"},
         {},
         "FAULT_KRO_INHERITED=from the runner",
         "FAULT_KRO_INHERITED=<unset>"},
        {"replaced", {}, {{"FAULT_KRO_INHERITED", "set"}}, "FAULT_KRO_INHERITED=set", "FAULT_KRO_INHERITED=set"},
        {"removed and set: the setting wins",
         {"FAULT_KRO_INHERITED"},
         {{"FAULT_KRO_INHERITED", "set"}},
         "FAULT_KRO_INHERITED=set",
         "FAULT_KRO_INHERITED=set"},
        {"removing a name that is not there",
         {"FAULT_KRO_NOWHERE"},
         {},
         "FAULT_KRO_INHERITED=from the runner",
         "FAULT_KRO_INHERITED=from the runner"},
    };
    for (const EnvironmentRow& row : rows) {
        SCOPED_TRACE(row.why);
        Command command = double_in_mode("report");
        command.unset_environment = row.unset;
        command.environment.insert(command.environment.end(), row.set.begin(), row.set.end());
        const CommandResult result = run_ok(command);
        const std::vector<std::string> got = lines(as_chars(result.stdout_bytes));
        const std::string expected = posix() ? row.posix_line : row.windows_line;
        EXPECT_NE(std::find(got.begin(), got.end(), expected), got.end()) << as_chars(result.stdout_bytes);
    }
    // The runner's own environment is never touched.
    EXPECT_STREQ(std::getenv("FAULT_KRO_INHERITED"), "from the runner");
}

// Only a lower bound: a busy machine may take any time longer.
TEST(RunCommand, MeasuresTheTimeFromTheStartToTheEndOfTheProgram) {
    const auto before = std::chrono::steady_clock::now();
    const CommandResult result = run_ok(double_in_mode("sleep", {{"FAULT_KRO_SECONDS", "1"}}));
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(result.status, ExitStatus::exited(0));
    EXPECT_GE(result.elapsed, seconds{1});
    EXPECT_LE(result.elapsed, took);
    EXPECT_GT(run_ok(double_in_mode("scripted")).elapsed, std::chrono::nanoseconds{0});
}

using golden_live::testing::end_process;
using golden_live::testing::process_ends_within;

// The ids that the double's sleeping processes printed, one "pid <id>" line each.
std::vector<long> printed_ids(const Bytes& stdout_bytes) {
    std::vector<long> ids;
    for (const std::string& line : lines(as_chars(stdout_bytes))) {
        if (line.rfind("pid ", 0) == 0) ids.push_back(std::stol(line.substr(4)));
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// The double's sleepers sleep 120 s: a run that returns within this ended them, or stopped
// waiting for them, instead of waiting them out.
constexpr seconds well_before_the_sleepers_wake{60};
// How long an ended process may take to disappear on a busy machine.
constexpr milliseconds ending_patience{20'000};

struct TreeRow {
    const char* why;
    const char* mode;
    bool grandchild;  // the tool starts a helper that shares its output pipes
    std::optional<milliseconds> limit;
    bool timed_out;
    std::size_t processes;  // sleeping processes that print their ids
};

// Long enough for the tool and its helper to have started and printed their ids, under Wine too,
// where starting a process takes about a second.
constexpr milliseconds startup_allowance{4000};

constexpr TreeRow tree_rows[] = {
    {"a tool that sleeps is ended at the limit", "sleep", false, startup_allowance, true, 1},
    {"a sleeping tool and the helper it started are both ended at the limit", "sleep", true, startup_allowance, true,
     2},
    {"without a limit, a helper holding the pipes after the tool exited is ended after the grace", "leave_child", false,
     std::nullopt, false, 1},
    {"with a limit far off, the grace ends such a helper and the run has not timed out", "leave_child", false,
     milliseconds{60'000}, false, 1},
};

TEST(RunCommand, EndsEveryProcessTheToolStartedAtTheLimitOrAfterTheGrace) {
    for (const TreeRow& row : tree_rows) {
        SCOPED_TRACE(row.why);
        Command request = double_in_mode(row.mode, {{"FAULT_KRO_GRANDCHILD", row.grandchild ? "1" : "0"}});
        request.time_limit = row.limit;
        const auto started = std::chrono::steady_clock::now();
        auto result = run_command(request);
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->timed_out, row.timed_out);
        if (row.timed_out) {
            // Ended from outside: by SIGKILL, or on Windows with the code the job was ended with.
            EXPECT_EQ(result->status, posix() ? ExitStatus::signalled(9) : ExitStatus::exited(1));
        } else {
            EXPECT_EQ(result->status, ExitStatus::exited(0));
        }
        EXPECT_LT(took, well_before_the_sleepers_wake);
        if (row.timed_out) {
            EXPECT_GE(took, *row.limit);
        }
        // The output read before the end is kept: every sleeper's id.
        const std::vector<long> ids = printed_ids(result->stdout_bytes);
        EXPECT_EQ(ids.size(), row.processes) << as_chars(result->stdout_bytes);
        for (long id : ids) EXPECT_TRUE(process_ends_within(id, ending_patience)) << "process " << id;
    }
}

TEST(RunCommand, AToolThatEndsInTimeIsNotTimedOut) {
    Command request = double_in_mode("scripted", {{"FAULT_KRO_STDOUT", "done"}, {"FAULT_KRO_EXIT", "4"}});
    request.time_limit = seconds{60};
    auto result = run_command(request);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_FALSE(result->timed_out);
    EXPECT_EQ(result->status, ExitStatus::exited(4));
    EXPECT_EQ(std::string(as_chars(result->stdout_bytes)), "done");
}

// Runs that share a budget: a result holds its bytes in it until it is gone, so that a second
// flood while the first result lives fails as over the budget, read to its end, and passes once
// the first result is gone.
TEST(RunCommand, AResultKeepsItsBytesTakenFromTheSharedBudgetUntilItIsGone) {
    constexpr std::size_t written = 100'000;  // to each stream
    Command request = double_in_mode("flood", {{"FAULT_KRO_BYTES", std::to_string(written)}});
    request.output_budget = std::make_shared<OutputBudget>(3 * written + written / 2);
    std::optional<CommandResult> first = run_ok(request);
    EXPECT_EQ(first->stdout_bytes.size(), written);
    EXPECT_EQ(first->stderr_bytes.size(), written);
    EXPECT_EQ(request.output_budget->taken(), 2 * written);

    const CommandResult refused = run_ok(request);
    EXPECT_EQ(refused.status, ExitStatus::exited(0));
    EXPECT_TRUE(refused.stdout_over_budget || refused.stderr_over_budget);
    EXPECT_FALSE(refused.stdout_over_limit || refused.stderr_over_limit);
    EXPECT_TRUE(refused.stdout_over_budget ? refused.stdout_bytes.empty() : refused.stderr_bytes.empty());
    EXPECT_LE(request.output_budget->taken(), 3 * written + written / 2);

    first.reset();
    const CommandResult kept = run_ok(request);
    EXPECT_FALSE(kept.stdout_over_budget || kept.stderr_over_budget);
    EXPECT_EQ(kept.stdout_bytes.size(), written);
    EXPECT_EQ(kept.stderr_bytes.size(), written);
}

struct EscapeRow {
    const char* why;
    bool input;         // the tool gets an input bigger than any pipe holds
    bool close_output;  // the helper keeps only the input pipe
};

// The helper left the tool's process group, so ending the group spares it; it reads nothing. The
// runner stops its readers and its writer after the grace all the same.
TEST(RunCommand, AHelperThatLeftTheToolsProcessGroupDoesNotHoldTheRun) {
    if (!posix()) GTEST_SKIP() << "on Windows no process leaves the tool's job";
    constexpr EscapeRow rows[] = {
        {"the helper holds the output pipes", false, false},
        {"the helper holds the output pipes and the input", true, false},
        {"the helper holds the input alone", true, true},
    };
    for (const EscapeRow& row : rows) {
        SCOPED_TRACE(row.why);
        Command request = double_in_mode(
            "leave_child", {{"FAULT_KRO_ESCAPE", "1"}, {"FAULT_KRO_CLOSE_OUTPUT", row.close_output ? "1" : "0"}});
        if (row.input) request.standard_input = pattern(4u << 20);
        const auto started = std::chrono::steady_clock::now();
        auto result = run_command(request);
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(result) << result.error().message();
        const std::vector<long> ids = printed_ids(result->stdout_bytes);
        for (long id : ids) end_process(id);  // out of the runner's reach, by its own choice
        EXPECT_FALSE(result->timed_out);
        EXPECT_EQ(result->status, ExitStatus::exited(0));
        EXPECT_EQ(ids.size(), 1u);
        EXPECT_LT(took, well_before_the_sleepers_wake);
    }
}

}  // namespace
}  // namespace harness
