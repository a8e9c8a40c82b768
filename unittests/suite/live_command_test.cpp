// The live command, run against the fault double: what it passes to the tool, the failures it
// turns a run's time limit and output bound into, and the exit code it reports.
#include <unistd.h>

#include <chrono>
#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "harness/error.h"
#include "tests/golden_live/live_command.h"
#include "unittests/platform/test_environment.h"
#include "unittests/suite/suite_test_support.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;
using testing::InstalledSuiteSettings;
using testing::ScopedEnv;
using testing::ScratchDir;

// Path of the fault double, given by the build; the tests choose what it does through
// FAULT_KRO_MODE and read back what it prints.
constexpr const char* fault_kro = GL_FAULT_KRO;

// Splits with getline, so "a\nb\n" gives two lines, not three, since a trailing newline adds no
// empty element; empty text gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Unwraps the run's result; if the tool could not be run, it records a non-fatal failure and
// returns exit code -2 with empty output, so the caller's own checks still run and fail visibly.
RunOutput run_ok(const LiveCommand& command) {
    auto output = command.run();
    if (!output) {
        ADD_FAILURE() << output.error().message();
        return RunOutput(-2, {}, {});
    }
    return std::move(output).value();
}

// In report mode the double prints one "arg=" line per argument, its own path first; each awkward
// value here, the empty one included, must arrive as one argument, unsplit and unexpanded, right
// after "live".
TEST(LiveCommand, PassesExactlyLiveAndTheCaseArguments) {
    ScopedEnv mode("FAULT_KRO_MODE", "report");
    ScratchDir home;
    LiveCommand command(fault_kro, home.path());
    for (const char* argument :
         {"fork", "../etc/passwd", "two words", "", "quote\"d", "back\\slash\\", "caf\xc3\xa9", "$HOME;*"}) {
        command.add_argument(argument);
    }
    RunOutput output = run_ok(command);
    ASSERT_EQ(output.exit_code(), 0) << output.stderr_text();
    std::vector<std::string> expected = {std::string("arg=") + fault_kro,
                                         "arg=live",
                                         "arg=fork",
                                         "arg=../etc/passwd",
                                         "arg=two words",
                                         "arg=",
                                         "arg=quote\"d",
                                         "arg=back\\slash\\",
                                         "arg=caf\xc3\xa9",
                                         "arg=$HOME;*"};
    std::vector<std::string> got = lines(output.stdout_text());
    // Report mode prints more lines after the arguments, such as its environment and working
    // directory, so only the first lines are compared; an output that is too short still fails on
    // length.
    got.resize(std::min(got.size(), expected.size()));
    EXPECT_EQ(got, expected);
}

// live_command takes the tool from KRO_BINARY and the scratch home; the child must see HOME,
// USERPROFILE and ZRK_HOME pointing into that home, while variables the suite set still reach it.
TEST(LiveCommand, SetsTheSandboxEnvironmentOnTopOfTheInheritedOne) {
    ScopedEnv mode("FAULT_KRO_MODE", "report");
    ScopedEnv inherited("FAULT_KRO_INHERITED", "from the suite");
    ScopedEnv kro("KRO_BINARY", fault_kro);
    ScopedEnv real_home("HOME", "/the/real/home");
    ScratchDir home;
    RunOutput output = run_ok(live_command(home.path()));
    std::vector<std::string> got = lines(output.stdout_text());
    std::string h = home.path().string();
    // Joined with the system's own separator.
    std::string zrk_home = (home.path() / ".zrk").string();
    for (const std::string& line :
         {"HOME=" + h, "USERPROFILE=" + h, "ZRK_HOME=" + zrk_home, std::string("KRO_BINARY=") + fault_kro,
          std::string("FAULT_KRO_INHERITED=from the suite")}) {
        EXPECT_NE(std::find(got.begin(), got.end(), line), got.end()) << line;
    }
    // The suite's own environment is never touched.
    EXPECT_STREQ(std::getenv("HOME"), "/the/real/home");
    // ZRK_HOME names the state directory whether or not it exists.
    EXPECT_FALSE(fs::exists(home.path() / ".zrk"));
}

// The working directory is set only for the child: with one given, the double's last line reports
// it; without one, the child inherits the suite's; either way the suite's own directory is
// unchanged.
TEST(LiveCommand, WorkingDirectoryIsTheChildsAlone) {
    ScopedEnv mode("FAULT_KRO_MODE", "report");
    ScratchDir home;
    fs::create_directories(home.path() / "repo");
    fs::path suite_cwd = fs::current_path();

    RunOutput in_repo = run_ok(LiveCommand(fault_kro, home.path()).set_working_directory(home.path() / "repo"));
    RunOutput inherited = run_ok(LiveCommand(fault_kro, home.path()));

    EXPECT_EQ(lines(in_repo.stdout_text()).back(), "cwd=" + (home.path() / "repo").string());
    EXPECT_EQ(lines(inherited.stdout_text()).back(), "cwd=" + suite_cwd.string());
    EXPECT_EQ(fs::current_path(), suite_cwd);
}

// The path is made relative to the suite's directory while the child starts in repo; exit code 0
// shows the tool was still found, and argv[0] reaches it as the relative text.
TEST(LiveCommand, ARelativeToolPathNamesTheSameToolInAnyWorkingDirectory) {
    ScopedEnv mode("FAULT_KRO_MODE", "report");
    ScratchDir home;
    fs::create_directories(home.path() / "repo");
    // The build names the tool with a path that may lack a drive letter; absolute() adds it.
    std::string relative = fs::absolute(fault_kro).lexically_relative(fs::current_path()).string();
    RunOutput output = run_ok(LiveCommand(relative, home.path()).set_working_directory(home.path() / "repo"));
    EXPECT_EQ(output.exit_code(), 0);
    EXPECT_EQ(lines(output.stdout_text()).front(), "arg=" + relative);
}

// The double reports how many bytes it read from standard input; 0 with exit code 0 shows that the
// child's input is already at its end.
TEST(LiveCommand, StandardInputIsAtEndOfInput) {
    ScopedEnv mode("FAULT_KRO_MODE", "stdin");
    ScratchDir home;
    RunOutput output = run_ok(LiveCommand(fault_kro, home.path()));
    EXPECT_EQ(output.exit_code(), 0);
    EXPECT_EQ(output.stdout_text(), "stdin bytes: 0\n");
}

// Each stream carries 3 MiB + 17 = 3,145,745 bytes. A runner that read one stream to its end
// before the other would leave the child blocked on the full second pipe.
TEST(LiveCommand, DrainsMoreThanAPipeHoldsOnBothStreamsAtOnce) {
    constexpr std::size_t size = 3 * 1024 * 1024 + 17;  // far beyond a 64 KiB pipe, odd length
    ScopedEnv mode("FAULT_KRO_MODE", "flood");
    ScopedEnv bytes("FAULT_KRO_BYTES", std::to_string(size));
    ScratchDir home;
    RunOutput output = run_ok(LiveCommand(fault_kro, home.path()));
    EXPECT_EQ(output.exit_code(), 0);
    harness::Bytes expected(size);
    // 251 divides neither 4096 nor 65536, so a chunk lost or repeated at a buffer boundary shifts
    // the pattern.
    for (std::size_t i = 0; i < size; ++i) expected[i] = static_cast<std::uint8_t>(i % 251);
    EXPECT_TRUE(output.stdout_bytes() == expected);
    EXPECT_TRUE(output.stderr_bytes() == expected);
}

harness::Bytes flood_pattern(std::size_t size) {
    harness::Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
    return bytes;
}

// The suite's settings with the output bound `bytes`.
SuiteSettings output_bound(std::size_t bytes) {
    SuiteSettings settings;
    settings.max_output = bytes;
    return settings;
}

// One flood case: the limit under test, which is the per-stream bound here or the shared budget in
// the budget test, and the byte count the double writes.
struct BoundRow {
    std::size_t bound;
    std::size_t written;  // by the tool to each stream
};

// The tool writes on past the bound and is never blocked: the run reads everything, keeps
// nothing more, and the case stops with a message that names both streams, the command and the
// bound. At the bound exactly the whole output is kept.
TEST(LiveCommand, OutputPastTheBoundStopsTheCaseNamingStreamCommandAndBound) {
    // Traced: 2 > 1, 65537 > 65536 and 5 MiB > 1 MiB stop the case; 1 MiB <= 1 MiB + 3 and 12288
    // <= 12288 keep every byte, so the test below uses <=.
    const BoundRow rows[] = {
        {1, 2},
        {65536, 65537},
        {1 << 20, 5 << 20},        // many times the bound, and far beyond what a pipe holds
        {(1 << 20) + 3, 1 << 20},  // below the bound
        {4096 * 3, 4096 * 3},      // at the bound exactly
    };
    ScopedEnv mode("FAULT_KRO_MODE", "flood");
    ScratchDir home;
    for (const BoundRow& row : rows) {
        SCOPED_TRACE("bound " + std::to_string(row.bound) + ", written " + std::to_string(row.written));
        ScopedEnv bytes("FAULT_KRO_BYTES", std::to_string(row.written));
        // Installed before the command is built and removed at the end of each iteration, so each
        // row sees only its own bound.
        const InstalledSuiteSettings bound(output_bound(row.bound));
        LiveCommand command(fault_kro, home.path());
        command.add_argument("list");
        std::uint_least32_t line = 0;
        std::optional<RunOutput> output;
        auto failure = testing::failure_of([&] {
            // current().line() + 1 is the line of command.run(); the failure must be located
            // there, at the caller.
            line = harness::SourceLocation::current().line() + 1;  // the next line
            auto run = command.run();
            ASSERT_TRUE(run) << run.error().message();
            output = std::move(run).value();
        });
        if (row.written <= row.bound) {
            ASSERT_FALSE(failure) << failure->message();
            ASSERT_TRUE(output);
            EXPECT_EQ(output->exit_code(), 0);
            EXPECT_TRUE(output->stdout_bytes() == flood_pattern(row.written));
            EXPECT_TRUE(output->stderr_bytes() == flood_pattern(row.written));
            continue;
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->location().line(), line);
        // The double writes the same count to both streams, so both are named; the command appears
        // as the tool path with "live list".
        EXPECT_EQ(failure->message(), "standard output and standard error of `" + std::string(fault_kro) +
                                          " live list` passed the bound of " + std::to_string(row.bound) +
                                          " bytes per stream (GOLDEN_LIVE_MAX_OUTPUT); it was read to its end "
                                          "but not kept");
    }
}

// A flood that passes the run's output budget, though within the bound, stops the case with a
// message that names the budget and its setting; within the budget every byte is kept.
TEST(LiveCommand, OutputPastTheRunsBudgetStopsTheCaseNamingTheBudget) {
    // Traced: 8192 bytes on each stream make 16384, which passes a budget of 12288; against 16384
    // the total sits exactly at the budget and is kept.
    const BoundRow rows[] = {
        {3 * 4096, 2 * 4096},  // both streams together pass it
        {4 * 4096, 2 * 4096},  // at the budget exactly
    };
    ScopedEnv mode("FAULT_KRO_MODE", "flood");
    ScratchDir home;
    for (const BoundRow& row : rows) {
        SCOPED_TRACE("budget " + std::to_string(row.bound) + ", written " + std::to_string(row.written));
        ScopedEnv bytes("FAULT_KRO_BYTES", std::to_string(row.written));
        SuiteSettings settings;
        settings.output_budget = row.bound;
        const InstalledSuiteSettings budget(settings);
        LiveCommand command(fault_kro, home.path());
        std::optional<RunOutput> output;
        auto failure = testing::failure_of([&] {
            auto run = command.run();
            ASSERT_TRUE(run) << run.error().message();
            output = std::move(run).value();
        });
        // Both streams count against the one budget, hence twice the bytes written.
        if (2 * row.written <= row.bound) {
            ASSERT_FALSE(failure) << failure->message();
            EXPECT_TRUE(output->stdout_bytes() == flood_pattern(row.written));
            EXPECT_TRUE(output->stderr_bytes() == flood_pattern(row.written));
            continue;
        }
        ASSERT_TRUE(failure);
        const std::string message = failure->message();
        // The test accepts either stream being named and checks only the shape of the message.
        EXPECT_TRUE(message.starts_with("standard output of `") || message.starts_with("standard error of `"))
            << message;
        EXPECT_TRUE(message.ends_with("live` passed the output budget of " + std::to_string(row.bound) +
                                      " bytes that the runs of all running cases share "
                                      "(GOLDEN_LIVE_OUTPUT_BUDGET); it was read to its end but not kept"))
            << message;
    }
}

// One stream past the bound is named alone; the child runner keeps nothing of it and all of the
// other.
TEST(LiveCommand, OnlyTheStreamPastTheBoundIsNamed) {
    // Scripted output: 5 bytes on standard output fit the bound of 6, while 13 bytes on standard
    // error pass it.
    ScopedEnv mode("FAULT_KRO_MODE", "scripted");
    ScopedEnv out("FAULT_KRO_STDOUT", "short");
    ScopedEnv err("FAULT_KRO_STDERR", "a longer text");
    ScratchDir home;
    const InstalledSuiteSettings bound(output_bound(6));
    LiveCommand command(fault_kro, home.path());
    auto failure = testing::failure_of([&] { (void)command.run(); });
    ASSERT_TRUE(failure);
    // rfind from position 0 matches only at the start: the message must begin with standard error
    // alone.
    EXPECT_EQ(failure->message().rfind("standard error of `", 0), 0u) << failure->message();

    // Running the command's request directly shows the runner's per-stream result: the stream
    // within the bound is kept whole, and the one past it is emptied and flagged.
    harness::Command request = command.request();
    request.output_limit = 6;
    auto result = harness::run_command(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(std::string(harness::as_chars(result->stdout_bytes)), "short");
    EXPECT_FALSE(result->stdout_over_limit);
    EXPECT_TRUE(result->stderr_bytes.empty());
    EXPECT_TRUE(result->stderr_over_limit);
}

// Windows has no signals: a process ended from outside reports the status it was given.
TEST(LiveCommand, AChildKilledByASignalHasExitCodeMinusOne) {
    // The double prints a line and is then ended from outside; what it printed before that is
    // still kept.
    ScopedEnv mode("FAULT_KRO_MODE", "signal");
    ScratchDir home;
    RunOutput output = run_ok(LiveCommand(fault_kro, home.path()));
    EXPECT_EQ(output.exit_code(), harness::testing::posix_system() ? -1 : static_cast<int>(0xC000013Au));
    EXPECT_EQ(output.stdout_text(), "about to die\n");
}

TEST(LiveCommand, ExitCodesAndOutputPassThroughUnchanged) {
    // The scripted text uses backslash escapes because an environment value cannot hold a NUL; the
    // expected CR, LF and NUL bytes show the output arrives untranslated.
    ScopedEnv mode("FAULT_KRO_MODE", "scripted");
    ScopedEnv exit_code("FAULT_KRO_EXIT", "255");
    ScopedEnv out("FAULT_KRO_STDOUT", "line\\r\\n\\x00end");
    ScopedEnv err("FAULT_KRO_STDERR", "");
    ScratchDir home;
    RunOutput output = run_ok(LiveCommand(fault_kro, home.path()));
    EXPECT_EQ(output.exit_code(), 255);
    EXPECT_EQ(output.stdout_bytes(), (harness::Bytes{'l', 'i', 'n', 'e', '\r', '\n', 0, 'e', 'n', 'd'}));
    EXPECT_TRUE(output.stderr_bytes().empty());
}

TEST(LiveCommand, OutputThatIsNotUtf8StaysBytesAndOnlyTheTextViewsReplaceIt) {
    ScopedEnv mode("FAULT_KRO_MODE", "garbage");
    ScratchDir home;
    RunOutput output = run_ok(LiveCommand(fault_kro, home.path()));
    harness::Bytes raw = {0xff, 'o', 'k', 0xc3, '(', 0xe2, 0x82};
    // The byte views must equal the raw bytes, so nothing was replaced on the way in.
    EXPECT_EQ(output.stdout_bytes(), raw);
    EXPECT_EQ(output.stderr_bytes(), raw);
    // One U+FFFD per maximal ill-formed subpart: FF, C3, E2 82.
    EXPECT_EQ(output.stdout_text(), "\xef\xbf\xbdok\xef\xbf\xbd(\xef\xbf\xbd");
    EXPECT_EQ(output.stderr_text(), output.stdout_text());
}

// A tool that cannot start makes run() return an error rather than a RunOutput, carrying the
// system's own code: missing file for a missing or empty path, access denied for a directory.
TEST(LiveCommand, AToolThatCannotBeStartedIsAnErrorOfTheRun) {
    ScratchDir home;
    struct Row {
        std::string tool;
        int code;
    };
    const Row rows[] = {
        {(home.path() / "missing").string(), harness::testing::missing_file_error().code},
        {"", harness::testing::missing_file_error().code},
        {home.path().string(), harness::testing::access_denied_error().code},  // a directory
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool);
        auto output = LiveCommand(row.tool, home.path()).run();
        ASSERT_FALSE(output);
        EXPECT_EQ(output.error().code(), harness::os_error(row.code));
    }
}

// An empty KRO_BINARY counts as set: locate_tool returns it as it is, and the run fails to start,
// as the empty-path row above shows.
TEST(LiveCommand, AnEmptyKroBinaryIsUsedAsItIsWithoutFallingBackToTheDefault) {
    ScopedEnv kro("KRO_BINARY", "");
    EXPECT_EQ(locate_tool(), "");
    ScratchDir home;
    EXPECT_FALSE(live_command(home.path()).run());
}

// Each ScopedEnv scope ends before the next begins, so a cached result would fail the second
// check; once KRO_BINARY is unset, locate_tool returns default_tool_path().
TEST(LiveCommand, LocateToolReadsKroBinaryAfreshOnEveryCall) {
    {
        ScopedEnv kro("KRO_BINARY", "/first");
        EXPECT_EQ(locate_tool(), "/first");
    }
    {
        ScopedEnv kro("KRO_BINARY", "/second");
        EXPECT_EQ(locate_tool(), "/second");
    }
    ScopedEnv unset("KRO_BINARY", std::nullopt);
    EXPECT_EQ(locate_tool(), default_tool_path());
}

// Falling back to the default would test another tool than the one named, and pass.
TEST(LiveCommand, AKroBinaryThatIsNotTextStopsTheCaseNamingItEscaped) {
    // Only a POSIX environment holds bytes that are not UTF-8; Windows keeps it in UTF-16.
    if (!harness::testing::posix_system()) GTEST_SKIP() << "a Windows environment is UTF-16";
    // The value holds a 0xff byte and a newline; the message must show both escaped, inside
    // quotes.
    ScopedEnv invalid("KRO_BINARY",
                      "/not\xff"
                      "utf8\n");
    try {
        (void)locate_tool();
        ADD_FAILURE() << "locate_tool() returned";
    } catch (const harness::CaseFailure& failure) {
        EXPECT_EQ(failure.message(),
                  "the setting KRO_BINARY is \"/not\\xffutf8\\n\", but it should be valid Unicode text");
    }
}

// Eight children start at once; in fds mode each must list only descriptors 0, 1 and 2, so no pipe
// end made for a sibling leaks into another child.
TEST(LiveCommand, ChildrenStartedAtOnceInheritOnlyTheirOwnThreePipeEnds) {
    if (!harness::testing::posix_system()) {
        GTEST_SKIP()
            << "file descriptors are POSIX; on Windows the child's attribute list names the handles it inherits";
    }
    ScopedEnv mode("FAULT_KRO_MODE", "fds");
    ScratchDir home;
    std::vector<std::future<RunOutput>> runs;
    for (int i = 0; i < 8; ++i) {
        runs.push_back(std::async(std::launch::async, [&] { return run_ok(LiveCommand(fault_kro, home.path())); }));
    }
    for (auto& run : runs) {
        RunOutput output = run.get();
        EXPECT_EQ(lines(output.stdout_text()), (std::vector<std::string>{"0", "1", "2"}));
    }
}

using std::chrono::milliseconds;

// The double prints its "pid <id>" line and outlives the 250 ms limit; the message shows the limit
// as 0.25 s and quotes the argument that holds a space.
TEST(LiveCommand, ARunPastTheTimeLimitStopsTheCaseNamingTheCommandAndTheLimit) {
    ScopedEnv mode("FAULT_KRO_MODE", "sleep");
    ScratchDir home;
    LiveCommand command(fault_kro, home.path());
    command.add_argument("list").add_argument("two words").set_time_limit(milliseconds{250});
    const auto failure = testing::failure_of([&] { (void)command.run(); });
    ASSERT_TRUE(failure);
    // Then what the tool printed before the limit, its "pid <id>" line.
    const std::string head = std::string(fault_kro) +
                             " live list \"two words\" did not finish within the time limit of 0.25 s "
                             "(GOLDEN_LIVE_TIMEOUT); it was ended with every process it started"
                             "\nstandard output until it was cut short: \"pid ";
    // The prefix stops where the pid's number begins; the message must end with the pid line's
    // newline, shown escaped, and a closing quote.
    EXPECT_EQ(failure->message().substr(0, head.size()), head) << failure->message();
    EXPECT_EQ(failure->message().substr(failure->message().size() - 3), "\\n\"") << failure->message();
}

// The limit is read when the command is built: limited keeps 2500 ms after the settings are
// removed, and unlimited, built with none installed, has no limit.
TEST(LiveCommand, TakesTheTimeLimitFromTheSuiteSettings) {
    ScratchDir home;
    SuiteSettings with_limit;
    with_limit.timeout = milliseconds{2500};
    std::optional<InstalledSuiteSettings> installed(std::in_place, with_limit);
    const LiveCommand limited(fault_kro, home.path());
    installed.reset();
    const LiveCommand unlimited(fault_kro, home.path());
    EXPECT_EQ(limited.request().time_limit, std::optional<std::chrono::nanoseconds>(milliseconds{2500}));
    EXPECT_EQ(unlimited.request().time_limit, std::nullopt);
}

}  // namespace
}  // namespace golden_live
