// The tool's command line, run in-process against a state directory and a repo of a temporary
// directory, with a fixed clock, a probe that knows which pids run and a recorded sleep.
#include "kro_stand_in/live_commands.h"

#include <chrono>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kro_stand_in/agent_id.h"
#include "kro_stand_in/state_paths.h"
#include "temp_directory.h"

namespace kro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;

// The exit code and the two output streams captured from one in-process run_kro call.
struct ToolRun {
    int exit_code;
    std::string out;
    std::string err;
};

// Dereferences the parse result without a check, so callers must pass only plain ids.
AgentId id(std::string_view text) { return *AgentId::parse(text); }

bool contains(const std::string& text, std::string_view phrase) { return text.find(phrase) != std::string::npos; }

// Each test gets a fresh temporary root holding repo, and a state path .zrk that stays absent
// until something writes there. This lets tree() show whether a command created anything.
class KroCommandLine : public ::testing::Test {
protected:
    // The repo must exist because every run uses it as the working directory.
    KroCommandLine() { fs::create_directories(repo()); }

    fs::path state() const { return root_.path() / ".zrk"; }
    fs::path repo() const { return root_.path() / "repo"; }

    // The environment's callbacks read the fixture fields at call time, so a test can change now_,
    // running_ or state_directory_ between runs. sleep_for only records the duration, so
    // pulse-wait never really waits.
    ToolRun run(std::vector<std::string> arguments) {
        ToolEnvironment environment{
            .state_directory = state_directory_,
            .working_directory = repo(),
            .now = [this] { return now_; },
            .is_running = [this](std::int64_t pid) { return running_.contains(pid); },
            .sleep_for = [this](seconds duration) { sleeps_.push_back(duration); },
        };
        std::ostringstream out;
        std::ostringstream err;
        const int exit_code = run_kro(arguments, environment, out, err);
        return {exit_code, out.str(), err.str()};
    }

    // Writes the text at the agent's live context path, the same place the tool reads from and
    // removes.
    void seed_context(std::string_view agent, std::string_view text) {
        kro_test::write_file(live_context_path(state(), id(agent)), text);
    }

    // A session gets a ready marker and an info.json with a fixed start time and the given pid;
    // whether it counts as online then depends only on running_.
    void seed_session(std::string_view agent, std::int64_t pid) {
        const auto directory = session_directory(state(), id(agent));
        kro_test::write_file(directory / "ready", "");
        kro_test::write_file(directory / "info.json",
                             R"({"started":"2026-05-10T14:00:00Z","pid":)" + std::to_string(pid) + "}");
    }

    // Every path below the temporary root, to prove that a refused command wrote nothing.
    std::set<std::string> tree() const {
        // Paths are relative to the root and use forward slashes, so a result of exactly {"repo"}
        // proves that no state was written anywhere.
        std::set<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
            paths.insert(fs::relative(entry.path(), root_.path()).generic_string());
        }
        return paths;
    }

    kro_test::TempDirectory root_;
    // An empty value stands for having no state directory, as the tool reports when neither
    // ZRK_HOME nor HOME is set.
    std::optional<fs::path> state_directory_ = state();
    // The fixed clock reads 2026-05-10T14:00:00Z, the same start time that seed_session writes.
    UtcSeconds now_ = sys_days{2026y / May / 10} + 14h;
    std::set<std::int64_t> running_;
    std::vector<seconds> sleeps_;
};

TEST_F(KroCommandLine, UnknownSubcommandExitsTwoNamingTheWordAndShowingUsage) {
    const auto result = run({"live", "foobar"});
    EXPECT_EQ(result.exit_code, exit_usage);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(contains(result.err, "error: unrecognized subcommand 'foobar'\n")) << result.err;
    EXPECT_TRUE(contains(result.err, "Usage: kro live <COMMAND>\n")) << result.err;
}

TEST_F(KroCommandLine, MisshapenCommandLinesExitTwo) {
    // Rows: no words, an unknown top word, a missing subcommand, an unknown flag, an extra
    // operand, a missing or non-numeric or negative period, a missing id, too many ids, fork with
    // one id, --resolve without a value and an unknown option. Each must exit with the usage code
    // and print nothing to standard output.
    const std::vector<std::string> rows[] = {
        {},
        {"alive"},
        {"live"},
        {"live", "list", "--offline"},
        {"live", "list-psyches", "extra"},
        {"live", "pulse-wait"},
        {"live", "pulse-wait", "ten"},
        {"live", "pulse-wait", "-60"},
        {"live", "psyche-download"},
        {"live", "clear-psyche", "a", "b"},
        {"live", "fork", "only-one"},
        {"live", "pick-spec", "--resolve"},
        {"live", "pick-spec", "--bogus", "x"},
    };
    for (const auto& arguments : rows) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const auto result = run(arguments);
        EXPECT_EQ(result.exit_code, exit_usage);
        EXPECT_TRUE(contains(result.err, "Usage: kro")) << result.err;
        EXPECT_EQ(result.out, "");
    }
    // After all the usage errors, only the repo directory exists.
    EXPECT_EQ(tree(), std::set<std::string>{"repo"});
}

TEST_F(KroCommandLine, HelpGoesToStandardOutput) {
    const auto result = run({"live", "--help"});
    EXPECT_EQ(result.exit_code, exit_success);
    EXPECT_TRUE(contains(result.out, "Usage: kro live <COMMAND>\n"));
    EXPECT_EQ(result.err, "");
}

// The golden scenarios of the live command: exit codes and output must match tests/golden/live.
int golden_exit_code(const std::string& name) {
    // The .exitcode file must end in a newline, which is stripped; stoi must then use every
    // remaining character, so "1\n" gives 1 and "1 x\n" fails the end check.
    std::string text = kro_test::read_file(fs::path(KRO_GOLDEN_DIR) / (name + ".exitcode"));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << name;
    text.pop_back();
    std::size_t end = 0;
    const int code = std::stoi(text, &end);
    EXPECT_EQ(end, text.size()) << name;
    return code;
}

struct GoldenRow {
    const char* name;
    std::vector<std::string> arguments;
    bool seed_context;
    const char* stream;  // "err" or "out": where the phrase must appear
    const char* phrase;
};

TEST_F(KroCommandLine, GoldenScenariosMatchTheGoldenFiles) {
    // Only psyche_download_exists seeds a context; its phrase must appear on standard output,
    // while the refusals print theirs on standard error.
    const GoldenRow rows[] = {
        {"list_empty", {"live", "list"}, false, "err", "No online live agents. Pass --all to include offline."},
        {"list_psyches_empty", {"live", "list-psyches"}, false, "err", "No psyche agents."},
        {"pulse_wait_too_short", {"live", "pulse-wait", "10"}, false, "err", "Minimum pulse period is 60 seconds"},
        {"psyche_download_none", {"live", "psyche-download", "testid"}, false, "err", "NO-CONTEXT:testid"},
        {"clear_psyche_none", {"live", "clear-psyche", "testid"}, false, "err", "NO-CONTEXT:testid"},
        {"psyche_download_exists", {"live", "psyche-download", "testid"}, true, "out", "test context"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The state is wiped before each row so that a context seeded for one row never reaches
        // the next.
        fs::remove_all(state());
        if (row.seed_context) seed_context("testid", "test context");
        const auto result = run(row.arguments);
        EXPECT_EQ(result.exit_code, golden_exit_code(row.name));
        const auto& stream = std::string_view(row.stream) == "err" ? result.err : result.out;
        EXPECT_TRUE(contains(stream, row.phrase)) << stream;
    }
    // pulse_wait_too_short asks for 10 seconds and is refused before any sleep is recorded.
    EXPECT_TRUE(sleeps_.empty()) << "a refused pulse-wait must not wait";
}

TEST_F(KroCommandLine, ListOfAnEmptyHomePrintsExactlyTheGoldenStandardOutput) {
    const auto result = run({"live", "list"});
    // With nothing to list, standard output is only the header line and must match the golden file
    // byte for byte.
    EXPECT_EQ(result.out, kro_test::read_file(fs::path(KRO_GOLDEN_DIR) / "list_empty.stdout"));
    EXPECT_EQ(result.out, "ID\tSTATE\tPID\tSTARTED\n");
}

TEST_F(KroCommandLine, PsycheDownloadPrintsTheContextBytesUnchanged) {
    // The length 21 is given explicitly so that the NUL is kept: 10 bytes of "line one\r\n", 9 of
    // "line two\n", then NUL and 0xff. This checks that no newline translation or text decoding
    // happens.
    const std::string context("line one\r\nline two\n\x00\xff", 21);
    seed_context("testid", context);
    const auto result = run({"live", "psyche-download", "testid"});
    EXPECT_EQ(result.exit_code, exit_success);
    EXPECT_EQ(result.out, context);
}

TEST_F(KroCommandLine, ListShowsOnlineSessionsAndOfflineOnesOnRequest) {
    // Only pid 100 runs, so doyle is online and deployah offline; "not an id" contains spaces and
    // must not be listed even though it has a ready marker.
    running_ = {100};
    seed_session("doyle", 100);
    seed_session("deployah", 200);
    kro_test::write_file(sessions_directory(state()) / "not an id" / "ready", "");

    const auto online_only = run({"live", "list"});
    EXPECT_EQ(online_only.exit_code, exit_success);
    EXPECT_EQ(online_only.out, "ID\tSTATE\tPID\tSTARTED\ndoyle\tonline\t100\t2026-05-10T14:00:00Z\n");
    EXPECT_EQ(online_only.err, "");

    const auto everything = run({"live", "list", "--all"});
    // With --all, the offline deployah is listed too, and it comes before doyle even though doyle
    // was seeded first.
    EXPECT_EQ(everything.out,
              "ID\tSTATE\tPID\tSTARTED\n"
              "deployah\toffline\t200\t2026-05-10T14:00:00Z\n"
              "doyle\tonline\t100\t2026-05-10T14:00:00Z\n");

    // With no pid running, the header still goes to standard output and the hint goes to standard
    // error.
    running_.clear();
    const auto none_online = run({"live", "list"});
    EXPECT_EQ(none_online.out, "ID\tSTATE\tPID\tSTARTED\n");
    EXPECT_TRUE(contains(none_online.err, "No online live agents. Pass --all to include offline."));
}

TEST_F(KroCommandLine, ListPsychesNamesTrackedAgents) {
    seed_context("testid", "x");
    // An agent directory with no context file is still listed, with the "no live context" label,
    // and bare sorts before testid.
    fs::create_directories(tracked_agents_directory(state()) / "bare");
    const auto result = run({"live", "list-psyches"});
    EXPECT_EQ(result.exit_code, exit_success);
    EXPECT_EQ(result.out, "bare\tno live context\ntestid\tlive context\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(KroCommandLine, PulseWaitSleepsUntilTheNextPulse) {
    // At 1000 s after the epoch with a 60 s period, the next pulse is at 1020 s. The command
    // sleeps 20 s and prints 1020 s after the epoch as 00:17:00Z.
    now_ = UtcSeconds{1000s};
    const auto result = run({"live", "pulse-wait", "60"});
    EXPECT_EQ(result.exit_code, exit_success);
    EXPECT_EQ(sleeps_, std::vector<seconds>{20s});
    EXPECT_EQ(result.out, "pulse 1970-01-01T00:17:00Z\n");

    // 86401 s is one second longer than a day; it fails, and the sleep count stays at one.
    const auto too_long = run({"live", "pulse-wait", "86401"});
    EXPECT_EQ(too_long.exit_code, exit_failure);
    EXPECT_EQ(sleeps_.size(), 1u);
}

TEST_F(KroCommandLine, ClearPsycheRemovesOnlyTheContext) {
    seed_context("testid", "test context");
    seed_context("other", "keep me");
    const auto result = run({"live", "clear-psyche", "testid"});
    EXPECT_EQ(result.exit_code, exit_success);
    EXPECT_FALSE(fs::exists(live_context_path(state(), id("testid"))));
    EXPECT_EQ(kro_test::read_file(live_context_path(state(), id("other"))), "keep me");

    // Once cleared, the context is gone, and download reports the hyphenated NO-CONTEXT marker.
    const auto again = run({"live", "psyche-download", "testid"});
    EXPECT_EQ(again.exit_code, exit_failure);
    EXPECT_TRUE(contains(again.err, "NO-CONTEXT:testid"));
}

TEST_F(KroCommandLine, ForkWithoutASourceContextIsRefused) {
    const auto result = run({"live", "fork", "ghost-src", "ghost-new"});
    EXPECT_EQ(result.exit_code, exit_failure);
    // Fork's marker uses an underscore (NO_CONTEXT), unlike the hyphen of psyche-download and
    // clear-psyche.
    EXPECT_TRUE(contains(result.err, "NO_CONTEXT:ghost-src")) << result.err;
    EXPECT_EQ(tree(), std::set<std::string>{"repo"});
}

TEST_F(KroCommandLine, ForkRefusesIdsThatAreNotPlainBeforeTouchingAnything) {
    seed_context("doyle", "context");
    // The snapshot includes doyle's seeded context, so each refusal must leave exactly these
    // paths.
    const auto before = tree();
    struct Row {
        std::vector<std::string> arguments;
        const char* marker;
    };
    // Bad sources are reported as INVALID_SRC and bad new ids as INVALID_NEW. "doyle/../doyle" is
    // refused as text even though it would resolve back to doyle.
    const Row rows[] = {
        {{"live", "fork", "../etc/passwd", "safe-new"}, "INVALID_SRC:../etc/passwd"},
        {{"live", "fork", "..", "safe-new"}, "INVALID_SRC:.."},
        {{"live", "fork", "", "safe-new"}, "INVALID_SRC:"},
        {{"live", "fork", "doyle/../doyle", "safe-new"}, "INVALID_SRC:doyle/../doyle"},
        {{"live", "fork", "doyle", "../../escaped"}, "INVALID_NEW:../../escaped"},
        {{"live", "fork", "doyle", "/tmp/escaped"}, "INVALID_NEW:/tmp/escaped"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.marker);
        const auto result = run(row.arguments);
        EXPECT_EQ(result.exit_code, exit_failure);
        EXPECT_TRUE(contains(result.err, row.marker)) << result.err;
        EXPECT_EQ(tree(), before);
    }
}

TEST_F(KroCommandLine, ForkCopiesTheContextAndNeverOverwritesOne) {
    seed_context("doyle", "doyle's context");
    const auto forked = run({"live", "fork", "doyle", "doyle-2"});
    EXPECT_EQ(forked.exit_code, exit_success) << forked.err;
    EXPECT_EQ(kro_test::read_file(live_context_path(state(), id("doyle-2"))), "doyle's context");

    seed_context("busy", "busy's own work");
    // The target busy already has a context, so fork fails with EXISTS and busy's text stays as it
    // was.
    const auto refused = run({"live", "fork", "doyle", "busy"});
    EXPECT_EQ(refused.exit_code, exit_failure);
    EXPECT_TRUE(contains(refused.err, "EXISTS:busy")) << refused.err;
    EXPECT_EQ(kro_test::read_file(live_context_path(state(), id("busy"))), "busy's own work");
}

TEST_F(KroCommandLine, PickSpecReadsTheRepoRegistryAndTheSessions) {
    // doyle's last_active equals the fixed clock, so with no online session the answer is an auto
    // pick described as "less than a minute ago".
    kro_test::write_file(
        agent_registry_path(repo()),
        R"({"version":2,"ids":[{"id":"doyle","last_active":"2026-05-10T14:00:00Z"}],"last_used":"doyle"})");
    const auto offline = run({"live", "pick-spec"});
    EXPECT_EQ(offline.exit_code, exit_success);
    EXPECT_EQ(offline.out, R"({"description":"less than a minute ago","id":"doyle","kind":"auto"})"
                           "\n");

    // Once doyle's session runs, the answer becomes an all-live list with a fork option, with
    // object keys written in alphabetical order.
    running_ = {4242};
    seed_session("doyle", 4242);
    const auto online = run({"live", "pick-spec"});
    EXPECT_EQ(online.exit_code, exit_success);
    EXPECT_EQ(online.out,
              R"js({"kind":"all-live","options":[{"description":"live (pid 4242, started 2026-05-10T14:00:00Z)",)js"
              R"("label":"Fork doyle"}]})"
              "\n");
}

TEST_F(KroCommandLine, PickSpecWithoutAStateDirectoryCountsEveryAgentOffline) {
    // Between 11:00 and the clock's 14:00 is three hours. Without a state directory, sessions
    // cannot be read, yet the command still succeeds and treats doyle as offline.
    kro_test::write_file(agent_registry_path(repo()),
                         R"({"version":2,"ids":[{"id":"doyle","last_active":"2026-05-10T11:00:00Z"}]})");
    state_directory_.reset();
    const auto result = run({"live", "pick-spec"});
    EXPECT_EQ(result.exit_code, exit_success);
    EXPECT_EQ(result.out, R"({"description":"3 hours ago","id":"doyle","kind":"auto"})"
                          "\n");
}

TEST_F(KroCommandLine, PickSpecReportsABrokenRegistryInsteadOfGuessing) {
    // The truncated registry must fail, with its file name in the error, rather than being read as
    // empty.
    kro_test::write_file(agent_registry_path(repo()), R"({"version":2,"ids":[)");
    const auto result = run({"live", "pick-spec"});
    EXPECT_EQ(result.exit_code, exit_failure);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(contains(result.err, "LIVE_AGENT_IDS.json: not valid JSON")) << result.err;
}

TEST_F(KroCommandLine, PickSpecWarnsAboutRefusedRegistryEntries) {
    // The only entry is refused, which leaves no agents: the answer is prompt-new, a warning goes
    // to standard error, and the exit is still success.
    kro_test::write_file(agent_registry_path(repo()), R"({"version":2,"ids":[{"id":"../x"}]})");
    const auto result = run({"live", "pick-spec"});
    EXPECT_EQ(result.exit_code, exit_success);
    EXPECT_TRUE(contains(result.out, R"("kind":"prompt-new")"));
    EXPECT_TRUE(contains(result.err, "skipping the entry with the invalid id '../x'")) << result.err;
}

TEST_F(KroCommandLine, PickSpecResolveKeepsItsAnswerValidJsonForAnyText) {
    // The requests are a traversal path, invalid UTF-8 bytes, and a quote with a backslash; each
    // answer must still parse as JSON (parsing with exceptions off gives a discarded value on
    // failure).
    for (const std::string requested : {"../etc/passwd",
                                        "bad\xff\xfe"
                                        "bytes",
                                        "quote\"and\\slash"}) {
        SCOPED_TRACE(requested);
        const auto result = run({"live", "pick-spec", "--resolve", requested});
        EXPECT_EQ(result.exit_code, exit_success);
        const auto answer = nlohmann::json::parse(result.out, nullptr, false);
        ASSERT_FALSE(answer.is_discarded()) << result.out;
        EXPECT_EQ(answer.at("kind"), "resolve");
        EXPECT_TRUE(answer.at("error").is_string());
    }
    // Resolving must not create anything, not even the state directory.
    EXPECT_EQ(tree(), std::set<std::string>{"repo"});
}

TEST_F(KroCommandLine, CommandsThatNeedTheStateDirectoryFailWithoutOne) {
    // Every row runs with no state directory, and each must fail with only the exact message on
    // standard error.
    state_directory_.reset();
    constexpr std::string_view no_state = "error: no state directory: set ZRK_HOME or HOME\n";
    struct Row {
        std::vector<std::string> arguments;
        std::string_view err;
    };
    const Row rows[] = {
        {{"live", "list"}, no_state},
        {{"live", "list-psyches"}, no_state},
        {{"live", "psyche-download", "testid"}, no_state},
        {{"live", "clear-psyche", "testid"}, no_state},
        // The id is judged before the state directory is asked for.
        {{"live", "clear-psyche", "bad id"},
         "INVALID_ID:bad id (an agent id holds 1 to 64 letters, digits, '-' and '_')\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        const auto result = run(row.arguments);
        EXPECT_EQ(result.exit_code, exit_failure);
        EXPECT_EQ(result.err, row.err);
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
}  // namespace kro

namespace kro {
namespace {

TEST_F(KroCommandLine, AContextThatCannotBeLookedForIsAnErrorNotAbsence) {
    // A symbolic link to itself makes every path through it fail with "too many levels".
    fs::create_directories(state());
    std::error_code link_error;
    fs::create_directory_symlink(state() / "psyches", state() / "psyches", link_error);
    // Where a symbolic link cannot be created, the test is skipped instead of failing.
    if (link_error) GTEST_SKIP() << "cannot create symbolic links here: " << link_error.message();

    for (const char* command : {"clear-psyche", "psyche-download"}) {
        SCOPED_TRACE(command);
        const auto result = run({"live", command, "testid"});
        EXPECT_EQ(result.exit_code, exit_failure);
        EXPECT_TRUE(contains(result.err, "error: cannot look for ")) << result.err;
        // A lookup that fails must be reported as an error; it must not be read as the context
        // being absent.
        EXPECT_FALSE(contains(result.err, "NO-CONTEXT")) << result.err;
    }
}

}  // namespace
}  // namespace kro
