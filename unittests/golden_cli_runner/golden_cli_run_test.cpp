// The built golden_cli run on case directories made for each test, against the stand-in kro and
// the system's own programs: what passes, what fails and how, bless, listings, and programs that
// hang or flood. POSIX: the hostile programs are shell commands.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "cli_case_fixture.h"
#include "harness/file_io.h"
#include "harness/process.h"
#include "harness/temp_directory.h"
#include "harness/text.h"

namespace {

namespace fs = std::filesystem;

using golden_cli_test::CliRun;

// A case directory and a temporary directory of its own for one test: every home golden_cli makes
// lies in `tmp/`, so what a run leaves behind is seen there.
class GoldenCli : public golden_cli_test::CliCase {
protected:
    GoldenCli() : CliCase("golden_cli_test.") {}

    // golden_cli --cases <cases> --program <kro> <arguments...>, with `settings` set and none of the
    // caller's GOLDEN_CLI_ settings.
    CliRun run(std::vector<std::string> arguments, std::vector<std::pair<std::string, std::string>> settings = {},
               std::optional<std::string> program = std::string(GL_KRO)) const {
        std::vector<std::string> words = {"--cases", cases().string()};
        if (program) {
            words.push_back("--program");
            words.push_back(*program);
        }
        words.insert(words.end(), arguments.begin(), arguments.end());
        return run_words(std::move(words), std::move(settings));
    }
    // golden_cli <words...>, as run() runs it.
    CliRun run_words(std::vector<std::string> words, std::vector<std::pair<std::string, std::string>> settings) const {
        words.insert(words.begin(), "golden_cli");
        settings.emplace_back("TMPDIR", (scratch_.path() / "tmp").string());
        return run_program(GL_GOLDEN_CLI, std::move(words), std::move(settings), {"GOLDEN_CLI_OUTPUT_BUDGET"});
    }

    // What the runs left in the temporary directory.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(scratch_.path() / "tmp")) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

constexpr std::string_view help_transcript =
    "# kro --help names its one command\n"
    "$ kro --help\n"
    "> Usage: kro <COMMAND>\n"
    ">\n"
    "> Commands:\n"
    ">   live  Work with live agents\n";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// --version prints the package's version and runs nothing, needing no case directory.
TEST_F(GoldenCli, VersionPrintsThePackagesVersionAndRunsNothing) {
    write("kro/help.transcript", "$ no_such_program_here\n");
    for (const fs::path& directory : {cases(), scratch_.path() / "missing"}) {
        SCOPED_TRACE(directory.string());
        const CliRun result = run({"--cases", directory.string(), "--version"});
        EXPECT_EQ(result.status, harness::ExitStatus::exited(0)) << result.err;
        EXPECT_EQ(result.out, "golden_cli " GL_PACKAGE_VERSION "\n");
        EXPECT_EQ(result.err, "");
    }
}

// The JUnit file files each transcript under the directory that holds it, cases by name.
TEST_F(GoldenCli, JunitFileGroupsTranscriptsByTheirDirectory) {
    write("kro/help.transcript", help_transcript);
    write("cram/zeta.transcript", "$ kro --help\n>...\n");
    write("cram/alpha.transcript", "$ kro --help\n> Usage: kro [OPTIONS]\n>...\n");
    write("top.transcript", "$ kro --help\n>...\n");
    const fs::path file = scratch_.path() / "junit.xml";
    const CliRun result = run({}, {{"GOLDEN_CLI_JUNIT_FILE", file.string()}});
    ASSERT_EQ(result.status, harness::ExitStatus::exited(101)) << result.out << result.err;
    auto bytes = harness::read_file(file);
    ASSERT_TRUE(bytes.has_value());
    const std::string document(harness::as_chars(*bytes));
    const std::string rows[] = {
        R"(<testcase classname="cram" name="cram/alpha")",
        R"(<testcase classname="cram" name="cram/zeta")",
        R"(<testcase classname="kro" name="kro/help")",
        R"(<testcase classname="cases" name="top")",
    };
    std::size_t after = 0;
    for (const std::string& row : rows) {
        SCOPED_TRACE(row);
        const std::size_t at = document.find(row);
        ASSERT_NE(at, std::string::npos) << document;
        EXPECT_GE(at, after);
        after = at;
    }
}

// A passing case, a mismatch shown as a diff naming what the program printed, and a transcript that
// does not parse failing alone with its file, line and column while every other case runs.
TEST_F(GoldenCli, ReportsEachTranscriptAsACaseOfItsOwn) {
    write("kro/help.transcript", help_transcript);
    write("kro/wrong.transcript", "$ kro --help\n> Usage: kro [OPTIONS]\n$ kro\n!...\n? 2\n");
    write("broken.transcript", "$ kro --help\n? 0\n?x\n");
    write("notes.txt", "not a transcript\n");
    // %should-fail: the case passes when it fails, with the text when one is given.
    write("expected/failure.transcript", "%should-fail not found on PATH\n$ no_such_program_here\n");
    write("expected/other_failure.transcript", "%should-fail exit code\n$ no_such_program_here\n");
    write("expected/success.transcript", "%should-fail\n$ kro --help\n>...\n");
    const CliRun result = run({});
    EXPECT_EQ(result.status, harness::ExitStatus::exited(101)) << result.out << result.err;
    EXPECT_EQ(result.outcomes, (std::map<std::string, std::string>{{"broken", "FAILED"},
                                                                   {"expected/failure", "ok"},
                                                                   {"expected/other_failure", "FAILED"},
                                                                   {"expected/success", "FAILED"},
                                                                   {"kro/help", "ok"},
                                                                   {"kro/wrong", "FAILED"}}))
        << result.out;
    const std::string broken = (cases() / "broken.transcript").string();
    EXPECT_TRUE(contains(result.out, broken + ":3:")) << result.out;
    // The mismatch names the command's line, and its diff shows what kro printed; the second
    // command, which matched, is not named.
    const std::string wrong = (cases() / "kro" / "wrong.transcript").string();
    EXPECT_TRUE(contains(result.out, "panicked at " + wrong + ":1:1")) << result.out;
    EXPECT_TRUE(contains(result.out, "Usage: kro [OPTIONS]")) << result.out;
    EXPECT_TRUE(contains(result.out, "Usage: kro <COMMAND>")) << result.out;
    EXPECT_FALSE(contains(result.out, "line 3:")) << result.out;

    // GOLDEN_CLI_DIFF=0 names the command alone.
    const CliRun without_diff = run({"kro/wrong"}, {{"GOLDEN_CLI_DIFF", "0"}});
    EXPECT_TRUE(contains(without_diff.out, "$ kro --help")) << without_diff.out;
    EXPECT_FALSE(contains(without_diff.out, "Usage: kro <COMMAND>")) << without_diff.out;
    EXPECT_TRUE(leftovers().empty());
}

// The placeholders stand for the case's home (also the working directory and HOME), the
// transcript's directory and the program, in what a command gets and in what it prints; the
// commands of a case share one home, and each case has a fresh one. A command's own PATH= finds
// its programs.
TEST_F(GoldenCli, RunsEachCaseInAFreshHomeOfItsOwn) {
    const std::string case_text =
        "$ sh -c 'pwd; echo \"$HOME\"; ls -A'\n"
        "> %{home}\n"
        "> %{home}\n"
        "> .tmp\n"
        "$ sh -c 'echo made > made.txt; echo \"$1\"; cat \"$2\"' sh %{home}/made.txt %{cases}/input.txt\n"
        "> %{home}/made.txt\n"
        "> from beside the transcript\n"
        "$ GREETING=hello%{home} sh -c 'printf \"%s\\n\" \"$GREETING\"; cat made.txt; cat'\n"
        "< read from %{home}\n"
        "> hello%{home}\n"
        "> made\n"
        "> read from %{home}\n"
        "$ HOME=%{home}/elsewhere GREETING=first GREETING=second sh -c 'echo \"$HOME $GREETING\"'\n"
        "> %{home}/elsewhere second\n"
        "$ %{program} --help\n"
        ">...\n"
        "$ sh -c 'mkdir bin && printf \"#!/bin/sh\\necho from home\\n\" > bin/tool && chmod +x bin/tool'\n"
        "$ PATH=%{home}/bin tool\n"
        "> from home\n";
    write("nested/input.txt", "from beside the transcript\n");
    write("nested/first.transcript", case_text);
    write("nested/second.transcript", case_text);
    const CliRun result = run({});
    EXPECT_EQ(result.status, harness::ExitStatus::exited(0)) << result.out << result.err;
    EXPECT_EQ(result.outcomes, (std::map<std::string, std::string>{{"nested/first", "ok"}, {"nested/second", "ok"}}))
        << result.out;
    EXPECT_TRUE(leftovers().empty());
}

// Bless rewrites a transcript in place from what its commands did, keeping its comments and
// patterns; the next run passes. A transcript that does not parse is left alone.
TEST_F(GoldenCli, BlessRewritesTranscriptsSoTheNextRunPasses) {
    write("kro/help.transcript",
          "# kept as written\n$ kro --help\n> Usage: kro [OPTIONS]\n\n$ kro\n!* error: *\n!...\n");
    write("broken.transcript", "$ kro\n?? 2\n");
    // Mixed line ends and a last bare CR, in a transcript that matches.
    write("mixed.transcript", "$ kro --help\r\n>...\n$ kro --help\n>...\r");
    const std::string broken_before = read("broken.transcript");
    const CliRun blessed = run({}, {{"GOLDEN_CLI_BLESS", "1"}});
    EXPECT_EQ(blessed.outcomes.at("kro/help"), "ok") << blessed.out;
    EXPECT_EQ(blessed.outcomes.at("broken"), "FAILED") << blessed.out;
    EXPECT_TRUE(contains(blessed.err, "blessed " + (cases() / "kro" / "help.transcript").string())) << blessed.err;
    const std::string rewritten = read("kro/help.transcript");
    EXPECT_TRUE(rewritten.starts_with("# kept as written\n$ kro --help\n> Usage: kro <COMMAND>\n")) << rewritten;
    EXPECT_TRUE(contains(rewritten, "!* error: *\n!...\n? 2\n")) << rewritten;
    EXPECT_EQ(read("broken.transcript"), broken_before);
    EXPECT_EQ(blessed.outcomes.at("mixed"), "ok") << blessed.out;
    EXPECT_EQ(read("mixed.transcript"), "$ kro --help\r\n>...\n$ kro --help\n>...\r");

    const CliRun next = run({"kro/help"});
    EXPECT_EQ(next.status, harness::ExitStatus::exited(0)) << next.out << next.err;
    // Nothing left to change: nothing is written.
    const CliRun again = run({"kro/help"}, {{"GOLDEN_CLI_BLESS", "1"}});
    EXPECT_FALSE(contains(again.err, "blessed")) << again.err;
}

// A `>~` line matches a line whose number changes from run to run, bless keeps it and rewrites only
// the line that changed, and a pattern that does not compile fails its case at its place.
TEST_F(GoldenCli, MatchesRegularExpressionLinesAndBlessKeepsThem) {
    write("pid.transcript", "$ sh -c 'echo \"pid $$\"; echo new'\n>~ pid \\d+\n> old\n");
    write("bad.transcript", "$ kro\n>~ (a\n");
    const CliRun blessed = run({}, {{"GOLDEN_CLI_BLESS", "1"}});
    EXPECT_EQ(blessed.outcomes.at("pid"), "ok") << blessed.out;
    EXPECT_EQ(read("pid.transcript"), "$ sh -c 'echo \"pid $$\"; echo new'\n>~ pid \\d+\n> new\n");
    EXPECT_EQ(blessed.outcomes.at("bad"), "FAILED") << blessed.out;
    EXPECT_TRUE(contains(blessed.out, "bad.transcript:2:4: expected a regular expression: missing ): (a"))
        << blessed.out;
    const CliRun next = run({"pid"});
    EXPECT_EQ(next.status, harness::ExitStatus::exited(0)) << next.out << next.err;
}

// A transcript is a case from the next start on: no build in between. The listing is the one the
// CTest discovery reads.
TEST_F(GoldenCli, ListsTheTranscriptsFoundAtEachStart) {
    write("kro/help.transcript", help_transcript);
    write("later/ignored.transcript", "%ignore not yet\n$ kro\n");
    const CliRun before = run({"--list", "--format", "terse"});
    EXPECT_EQ(before.status, harness::ExitStatus::exited(0)) << before.err;
    EXPECT_EQ(before.out, "kro/help: test\nlater/ignored: test\n");
    EXPECT_EQ(run({"--list", "--ignored", "--format", "terse"}).out, "later/ignored: test\n");

    write("kro/added.transcript", help_transcript);
    const CliRun after = run({"--list", "--format", "terse"});
    EXPECT_EQ(after.out, "kro/added: test\nkro/help: test\nlater/ignored: test\n");
    EXPECT_EQ(run({"kro/added"}).outcomes, (std::map<std::string, std::string>{{"kro/added", "ok"}}));
}

// The output budget is shared by the commands of all running cases: the case whose command would
// pass it fails naming the budget and its setting, read to its end; a case within it passes, and the
// bytes of a case that ended count no more. One case at a time: of two cases running at once, which
// one's bytes pass a shared budget first depends on their timing.
TEST_F(GoldenCli, ACommandPastTheOutputBudgetFailsItsCaseNamingTheBudget) {
    write("floods.transcript", "$ head -c 5000 /dev/zero\n");
    write("small.transcript", "$ echo ok\n> ok\n");
    const CliRun result = run({"--test-threads", "1"}, {{"GOLDEN_CLI_OUTPUT_BUDGET", "4096"}});
    EXPECT_EQ(result.outcomes, (std::map<std::string, std::string>{{"floods", "FAILED"}, {"small", "ok"}}))
        << result.out;
    EXPECT_TRUE(contains(result.out,
                         "its standard output passed the output budget of 4096 bytes that all running cases share "
                         "(GOLDEN_CLI_OUTPUT_BUDGET); it was read to its end but not kept"))
        << result.out;
}

// A program that hangs past its time limit, with a child of its own, and one that floods standard
// output are each reported; nothing they started runs on and no home is left behind. Neither is
// blessed.
TEST_F(GoldenCli, ReportsHostileProgramsAndLeavesNothingBehind) {
    const std::string sleep_seconds = "987." + std::to_string(harness::current_process_id() % 1000);
    write("hangs.transcript",
          "%time-limit 1s\n$ sh -c 'sleep " + sleep_seconds + " & sleep " + sleep_seconds + "'\n$ kro --help\n>...\n");
    write("floods.transcript", "$ head -c 10000000 /dev/zero\n");
    write("killed.transcript", "$ sh -c 'kill -9 $$'\n");
    const std::string hangs_before = read("hangs.transcript");
    const std::string killed_before = read("killed.transcript");
    for (const bool bless : {false, true}) {
        SCOPED_TRACE(bless ? "bless" : "check");
        const CliRun result = run({}, {{"GOLDEN_CLI_MAX_OUTPUT", "1000"}, {"GOLDEN_CLI_BLESS", bless ? "1" : "0"}});
        EXPECT_EQ(result.outcomes,
                  (std::map<std::string, std::string>{{"floods", "FAILED"}, {"hangs", "FAILED"}, {"killed", "FAILED"}}))
            << result.out;
        EXPECT_TRUE(contains(result.out, "did not finish within the time limit of 1 s (%time-limit)")) << result.out;
        EXPECT_TRUE(contains(result.out,
                             "standard output passed the bound of 1000 bytes per stream "
                             "(GOLDEN_CLI_MAX_OUTPUT)"))
            << result.out;
        EXPECT_TRUE(contains(result.out, "killed by signal 9")) << result.out;
        EXPECT_LT(result.elapsed, std::chrono::seconds(60));
        EXPECT_FALSE(contains(result.err, "blessed")) << result.err;
        EXPECT_TRUE(leftovers().empty());
    }
    EXPECT_EQ(read("hangs.transcript"), hangs_before);
    EXPECT_EQ(read("killed.transcript"), killed_before);
    // Every process of the hanging command was ended with it.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>()};
        EXPECT_FALSE(contains(text, sleep_seconds)) << entry.path();
    }
}

// Pending mode writes what bless would write into `<file>.new`, beside the file or mirrored below
// GOLDEN_CLI_PENDING_DIR, never touching the original; the cases still fail, and a case that
// matches loses its stale pending file. Bless then writes the same bytes into the originals.
TEST_F(GoldenCli, PendingModeWritesTheRewritesBesideOrBelowThePendingDirectory) {
    std::string changed(help_transcript);
    changed.replace(changed.find("<COMMAND>"), 9, "<THING>");
    write("kro/help.transcript", changed);
    write("files.transcript", "$ printf 'new\\n'\n>@ files.out\n");
    write("files.out", "old\n");
    write("same.transcript", help_transcript);
    const fs::path pending = scratch_.path() / "pending";
    struct Row {
        const char* where;
        std::vector<std::pair<std::string, std::string>> settings;
        fs::path base;  // where the pending files lie
    };
    const Row rows[] = {
        {"beside", {{"GOLDEN_CLI_BLESS", "pending"}}, cases()},
        {"pending directory", {{"GOLDEN_CLI_BLESS", "pending"}, {"GOLDEN_CLI_PENDING_DIR", pending.string()}}, pending},
    };
    std::map<std::string, std::string> written;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        ASSERT_FALSE(harness::make_directories(row.base));
        ASSERT_FALSE(harness::write_file(row.base / "same.transcript.new", "stale\n"));
        const CliRun result = run({}, row.settings);
        EXPECT_EQ(result.status, harness::ExitStatus::exited(101));
        EXPECT_EQ(result.outcomes,
                  (std::map<std::string, std::string>{{"files", "FAILED"}, {"kro/help", "FAILED"}, {"same", "ok"}}))
            << result.out;
        EXPECT_EQ(read("kro/help.transcript"), changed);
        EXPECT_EQ(read("files.out"), "old\n");
        EXPECT_FALSE(fs::exists(row.base / "same.transcript.new"));
        for (const std::string name : {"kro/help.transcript.new", "files.out.new"}) {
            const fs::path file = row.base / name;
            EXPECT_TRUE(contains(result.err, "pending " + file.string() + "\n")) << result.err;
            auto bytes = harness::read_file(file);
            ASSERT_TRUE(bytes) << file;
            written[std::string(row.where) + " " + name] = std::string(harness::as_chars(*bytes));
        }
        EXPECT_FALSE(contains(result.err, "blessed")) << result.err;
        EXPECT_TRUE(leftovers().empty());
    }
    EXPECT_EQ(written["beside files.out.new"], "new\n");
    EXPECT_EQ(written["pending directory files.out.new"], "new\n");
    EXPECT_EQ(written["beside kro/help.transcript.new"], help_transcript);
    EXPECT_EQ(written["pending directory kro/help.transcript.new"], help_transcript);
    // The pending directory mirrors the case directory and nothing else: no .new lies beside the
    // files from the second run that the first did not write.
    std::vector<std::string> mirrored;
    for (const auto& entry : fs::recursive_directory_iterator(pending)) {
        if (entry.is_regular_file()) mirrored.push_back(entry.path().lexically_relative(pending).generic_string());
    }
    std::sort(mirrored.begin(), mirrored.end());
    EXPECT_EQ(mirrored, (std::vector<std::string>{"files.out.new", "kro/help.transcript.new"}));

    // Bless writes what was pending and removes the pending files beside what it wrote.
    const CliRun blessed = run({}, {{"GOLDEN_CLI_BLESS", "1"}});
    EXPECT_EQ(blessed.status, harness::ExitStatus::exited(0)) << blessed.out;
    EXPECT_EQ(read("kro/help.transcript"), written["beside kro/help.transcript.new"]);
    EXPECT_EQ(read("files.out"), "new\n");
    EXPECT_FALSE(fs::exists(cases() / "kro/help.transcript.new"));
    EXPECT_FALSE(fs::exists(cases() / "files.out.new"));
}

// accept and reject act on what pending mode wrote, whole files, chosen by filters on their paths
// below the case directory; review --list names them. Beside the files and below a pending directory.
TEST_F(GoldenCli, AcceptAndRejectTakeOrLeaveWholePendingFiles) {
    const fs::path pending = scratch_.path() / "pending";
    struct Row {
        const char* where;
        std::vector<std::pair<std::string, std::string>> settings;
        fs::path base;
    };
    const Row rows[] = {
        {"beside", {}, cases()},
        {"pending directory", {{"GOLDEN_CLI_PENDING_DIR", pending.string()}}, pending},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        write("kro/help.transcript", "$ kro --help\n> old help\n");
        write("other.transcript", "$ printf 'two\\n'\n> one\n");
        write("files.transcript", "$ printf 'new\\n'\n>@ files.out\n");
        write("files.out", "old\n");
        auto settings = row.settings;
        settings.emplace_back("GOLDEN_CLI_BLESS", "pending");
        (void)run({}, settings);
        const std::string help_new =
            std::string(harness::as_chars(*harness::read_file(row.base / "kro/help.transcript.new")));

        const CliRun listed = run_words({"review", "--cases", cases().string(), "--list"}, row.settings);
        EXPECT_EQ(listed.status, harness::ExitStatus::exited(0));
        EXPECT_EQ(listed.out, (cases() / "files.out").string() + "\n" + (cases() / "kro/help.transcript").string() +
                                  "\n" + (cases() / "other.transcript").string() + "\n");

        const CliRun accepted = run_words({"accept", "--cases", cases().string(), "help", "files"}, row.settings);
        EXPECT_EQ(accepted.status, harness::ExitStatus::exited(0)) << accepted.err;
        EXPECT_EQ(accepted.err, "accepted " + (cases() / "files.out").string() + "\naccepted " +
                                    (cases() / "kro/help.transcript").string() + "\n");
        EXPECT_EQ(read("kro/help.transcript"), help_new);
        EXPECT_EQ(read("files.out"), "new\n");
        EXPECT_FALSE(fs::exists(row.base / "kro/help.transcript.new"));
        EXPECT_FALSE(fs::exists(row.base / "files.out.new"));
        EXPECT_EQ(read("other.transcript"), "$ printf 'two\\n'\n> one\n");

        const CliRun rejected = run_words({"reject", "--cases", cases().string()}, row.settings);
        EXPECT_EQ(rejected.status, harness::ExitStatus::exited(0));
        EXPECT_EQ(rejected.err, "rejected " + (row.base / "other.transcript.new").string() + "\n");
        EXPECT_EQ(read("other.transcript"), "$ printf 'two\\n'\n> one\n");
        EXPECT_FALSE(fs::exists(row.base / "other.transcript.new"));

        const CliRun none = run_words({"accept", "--cases", cases().string()}, row.settings);
        EXPECT_EQ(none.status, harness::ExitStatus::exited(0));
        EXPECT_EQ(none.err, "nothing is pending\n");
        // The accepted files pass; the rejected one still fails.
        EXPECT_EQ(run({}).outcomes,
                  (std::map<std::string, std::string>{{"files", "ok"}, {"kro/help", "ok"}, {"other", "FAILED"}}));
    }
    // Without a terminal review says so.
    const CliRun review = run_words({"review", "--cases", cases().string()}, {});
    EXPECT_EQ(review.status, harness::ExitStatus::exited(2));
    EXPECT_TRUE(contains(review.err, "standard input is none")) << review.err;
}

// A command ended by its time limit shows what it printed until then as a diff against the
// transcript, marked as cut short (with the diff off, as before); bless never takes it.
TEST_F(GoldenCli, ACommandCutShortByItsTimeLimitShowsWhatItPrintedUntilThen) {
    const std::string command = "$ sh -c 'echo one; echo two; echo oops >&2; sleep 30'";
    const std::string transcript = "%time-limit 1s\n" + command + "\n> one\n> three\n";
    write("hangs.transcript", transcript);
    const std::string head =
        "line 2: it did not finish within the time limit of 1 s (%time-limit); it was ended with every process it "
        "started";
    struct Row {
        const char* what;
        std::vector<std::pair<std::string, std::string>> settings;
        std::string report;
    };
    const Row rows[] = {
        {"diff",
         {},
         head + "; what it printed until it was cut short:\n" + command + "\n  > one\n- > three\n+ > two\n+ ! oops\n"},
        {"no diff", {{"GOLDEN_CLI_DIFF", "0"}}, head + "\n" + command + "\n"},
        {"bless",
         {{"GOLDEN_CLI_BLESS", "1"}},
         "hangs.transcript is not blessed: the command on line 2, " + command +
             ": it did not finish within the time limit of 1 s"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const CliRun result = run({}, row.settings);
        EXPECT_EQ(result.outcomes, (std::map<std::string, std::string>{{"hangs", "FAILED"}})) << result.out;
        EXPECT_TRUE(contains(result.out, row.report)) << result.out;
        EXPECT_FALSE(contains(result.err, "blessed")) << result.err;
        EXPECT_EQ(read("hangs.transcript"), transcript);
        EXPECT_TRUE(leftovers().empty());
    }
}

// A transcript reaches nothing outside its home but through the programs it runs: `@` paths that
// leave its directory and relative program paths are refused, and nothing is read or written there.
TEST_F(GoldenCli, RefusesWaysOutOfTheCase) {
    ASSERT_FALSE(scratch_.write_file("outside.txt", "secret\n"));
    write("inner/input_outside.transcript", "$ cat\n<@ ../../outside.txt\n");
    write("inner/output_outside.transcript", "$ kro --help\n>@ ../written.txt\n");
    write("inner/absolute.transcript", "$ cat\n<@ " + (scratch_.path() / "outside.txt").string() + "\n");
    write("inner/relative_program.transcript", "$ ../kro --help\n");
    for (const bool bless : {false, true}) {
        SCOPED_TRACE(bless ? "bless" : "check");
        const CliRun result = run({}, {{"GOLDEN_CLI_BLESS", bless ? "1" : "0"}});
        EXPECT_EQ(result.outcomes, (std::map<std::string, std::string>{{"inner/absolute", "FAILED"},
                                                                       {"inner/input_outside", "FAILED"},
                                                                       {"inner/output_outside", "FAILED"},
                                                                       {"inner/relative_program", "FAILED"}}))
            << result.out;
        EXPECT_FALSE(contains(result.out, "secret")) << result.out;
        EXPECT_TRUE(contains(result.out, "relative path")) << result.out;
        EXPECT_FALSE(fs::exists(cases() / "written.txt"));
        EXPECT_FALSE(fs::exists(scratch_.path() / "written.txt"));
    }
}

// A link among a transcript's `@` files that leads outside the case directory, to a file or a
// directory, relatively or absolutely, is refused at its line before any command runs: nothing is
// read from the other end, and bless writes nothing there.
TEST_F(GoldenCli, RefusesLinksThatLeadOutOfTheCase) {
    ASSERT_FALSE(scratch_.make_directories("outside"));
    ASSERT_FALSE(scratch_.write_file("outside/secret", "PRECIOUS DATA\n"));
    const fs::path outside = scratch_.path() / "outside";
    struct Row {
        const char* name;
        const char* link;
        fs::path target;
        const char* form;  // the line that names the file through the link
    };
    const Row rows[] = {
        {"read_file_relative", "l1", "../outside/secret", "<@ l1"},
        {"read_file_absolute", "l2", outside / "secret", "<@ l2"},
        {"read_directory_relative", "d1", "../outside", "<@ d1/secret"},
        {"read_directory_absolute", "d2", outside, "<@ sub/../d2/secret"},
        {"bless_file_relative", "l3", "../outside/secret", ">@ l3"},
        {"bless_file_absolute", "l4", outside / "secret", ">@ l4"},
        {"bless_directory_relative", "d3", "../outside", ">@ d3/secret"},
        {"bless_directory_absolute", "d4", outside, "!@ d4/new"},
        {"deeper_link", "sub/back", "../../outside/secret", ">@ back"},
    };
    std::map<std::string, std::string> expected;
    for (const Row& row : rows) {
        const std::string command = row.form[0] == '<' ? "$ cat\n" : "$ sh -c 'echo overwritten; echo e >&2'\n";
        const std::string directory = std::string_view(row.link).starts_with("sub/") ? "sub/" : "";
        write(directory + row.name + ".transcript", command + row.form + "\n");
        fs::create_symlink(row.target, cases() / row.link);
        expected[directory + row.name] = "FAILED";
    }
    for (const bool bless : {false, true}) {
        SCOPED_TRACE(bless ? "bless" : "check");
        const CliRun result = run({}, {{"GOLDEN_CLI_BLESS", bless ? "1" : "0"}});
        EXPECT_EQ(result.outcomes, expected) << result.out;
        EXPECT_EQ(result.status, harness::ExitStatus::exited(101));
        EXPECT_FALSE(contains(result.out, "PRECIOUS")) << result.out;
        EXPECT_TRUE(contains(result.out,
                             "read_file_relative.transcript:2:4: expected a path that stays in the case "
                             "directory; \"" +
                                 (cases() / "l1").string() +
                                 "\" leads outside the case directory through the link \"l1\"\n"))
            << result.out;
        EXPECT_TRUE(contains(result.out, "bless_directory_absolute.transcript:2:4: ")) << result.out;
        EXPECT_TRUE(contains(result.out, "\"d4\", which is absolute")) << result.out;
        EXPECT_FALSE(contains(result.err, "blessed")) << result.err;
        EXPECT_EQ(harness::read_file(outside / "secret").value(), harness::to_bytes("PRECIOUS DATA\n"));
        EXPECT_FALSE(fs::exists(outside / "new"));
        for (const Row& row : rows) EXPECT_TRUE(fs::is_symlink(cases() / row.link)) << row.link;
    }
}

// Links that stay in the case directory are followed: read, and blessed by writing the file they
// lead to, the link left as it was.
TEST_F(GoldenCli, FollowsLinksThatStayInTheCase) {
    write("data/input", "old\n");
    write("data/out", "old\n");
    write("sub/read.transcript", "$ cat\n<@ in\n> old\n");
    write("bless.transcript", "$ echo new\n>@ dl/out\n");
    fs::create_symlink("../data/input", cases() / "sub" / "in");
    fs::create_symlink("data", cases() / "dl");
    const CliRun before = run({});
    EXPECT_EQ(before.outcomes, (std::map<std::string, std::string>{{"bless", "FAILED"}, {"sub/read", "ok"}}))
        << before.out;
    const CliRun blessed = run({}, {{"GOLDEN_CLI_BLESS", "1"}});
    EXPECT_EQ(blessed.status, harness::ExitStatus::exited(0)) << blessed.out;
    EXPECT_TRUE(contains(blessed.err, "blessed " + (cases() / "data" / "out").string())) << blessed.err;
    EXPECT_EQ(read("data/out"), "new\n");
    EXPECT_TRUE(fs::is_symlink(cases() / "dl"));
    EXPECT_EQ(read("bless.transcript"), "$ echo new\n>@ dl/out\n");
    EXPECT_EQ(run({}).status, harness::ExitStatus::exited(0));
}

// An `@` file that is no regular file, or larger than the output bound, fails its case naming it,
// at once: a FIFO is never opened for reading, /dev/zero never read.
TEST_F(GoldenCli, FailsOnSpecialAndOversizeFilesWithoutWaiting) {
    ASSERT_EQ(::mkfifo((cases() / "fifo").c_str(), 0600), 0);
    fs::create_symlink("fifo", cases() / "fifo_link");
    fs::create_symlink("/dev/zero", cases() / "zero");
    write("big", std::string(100, 'x'));
    write("in_fifo.transcript", "$ cat\n<@ fifo\n");
    write("out_fifo.transcript", "$ true\n>@ fifo_link\n");
    write("out_zero.transcript", "$ true\n>@ zero\n");
    write("in_big.transcript", "$ cat\n<@ big\n");
    write("err_big.transcript", "$ true\n!@ big\n");
    write("directory.transcript", "$ true\n>@ sub\n");
    write("sub/file", "");
    for (const bool bless : {false, true}) {
        SCOPED_TRACE(bless ? "bless" : "check");
        const CliRun result = run(
            {},
            {{"GOLDEN_CLI_BLESS", bless ? "1" : "0"}, {"GOLDEN_CLI_MAX_OUTPUT", "50"}, {"GOLDEN_CLI_TIMEOUT", "20"}});
        EXPECT_EQ(result.outcomes, (std::map<std::string, std::string>{{"directory", "FAILED"},
                                                                       {"err_big", "FAILED"},
                                                                       {"in_big", "FAILED"},
                                                                       {"in_fifo", "FAILED"},
                                                                       {"out_fifo", "FAILED"},
                                                                       {"out_zero", "FAILED"}}))
            << result.out;
        EXPECT_TRUE(
            contains(result.out, "the file \"" + (cases() / "fifo").string() +
                                     "\" of the <@ form on line 2 cannot be used: it is a FIFO, not a regular file"))
            << result.out;
        EXPECT_TRUE(contains(result.out, "\"" + (cases() / "fifo_link").string() + "\" of the >@ form on line 2"))
            << result.out;
        EXPECT_TRUE(contains(result.out, "it holds more than 50 bytes, the bound of GOLDEN_CLI_MAX_OUTPUT"))
            << result.out;
        EXPECT_TRUE(contains(result.out, "it is a directory, not a regular file")) << result.out;
        EXPECT_TRUE(contains(result.out, "through the link \"zero\", which is absolute")) << result.out;
        EXPECT_LT(result.elapsed, std::chrono::seconds(20));
        EXPECT_EQ(read("big"), std::string(100, 'x'));
    }
    EXPECT_TRUE(leftovers().empty());
}

// Every entry named like a transcript that cannot be read as one is a case that fails saying why,
// while the others run; a directory of such entries alone fails the run.
TEST_F(GoldenCli, FailsEachEntryThatCannotBeATranscript) {
    ASSERT_EQ(::mkfifo((cases() / "fifo.transcript").c_str(), 0600), 0);
    fs::create_symlink("fifo.transcript", cases() / "fifo_link.transcript");
    fs::create_symlink("nowhere.transcript", cases() / "dangling.transcript");
    ASSERT_FALSE(scratch_.make_directories("cases/folder.transcript"));
    write(
        "sub/bad\xff"
        "name.transcript",
        "$ true\n");
    const std::map<std::string, std::string> bad{{"dangling", "FAILED"},
                                                 {"fifo", "FAILED"},
                                                 {"fifo_link", "FAILED"},
                                                 {"folder", "FAILED"},
                                                 {"sub/bad\\xffname", "FAILED"}};
    const CliRun alone = run({});
    EXPECT_EQ(alone.status, harness::ExitStatus::exited(101)) << alone.err;
    EXPECT_EQ(alone.outcomes, bad) << alone.out;
    const std::string prefix = "the transcript \"" + cases().string();
    for (const std::string reason :
         {"/dangling.transcript\" is a dangling link", "/fifo.transcript\" is a FIFO, not a regular file",
          "/fifo_link.transcript\" is a link to a FIFO, not a regular file",
          "/folder.transcript\" is a directory, not a regular file",
          "/sub/bad\\xffname.transcript\" has a name that is not UTF-8 text"}) {
        EXPECT_TRUE(contains(alone.out, prefix + reason)) << reason << "\n" << alone.out;
    }

    write("good.transcript", "$ true\n");
    const CliRun with_good = run({});
    EXPECT_EQ(with_good.status, harness::ExitStatus::exited(101));
    std::map<std::string, std::string> all = bad;
    all["good"] = "ok";
    EXPECT_EQ(with_good.outcomes, all) << with_good.out;
    EXPECT_TRUE(leftovers().empty());
}

// A program under test that cannot be started fails each case that runs it, naming its path.
TEST_F(GoldenCli, NamesAProgramThatCannotBeStarted) {
    write("help.transcript", help_transcript);
    write("elsewhere.transcript", "$ true\n");
    const std::string missing = (scratch_.path() / "missing" / "kro").string();
    const CliRun result = run({}, {}, missing);
    EXPECT_EQ(result.outcomes, (std::map<std::string, std::string>{{"elsewhere", "ok"}, {"help", "FAILED"}}))
        << result.out;
    EXPECT_TRUE(contains(result.out, "cannot start \"" + missing + "\"")) << result.out;
}

// Errors that stop the run before any case: two transcripts of one name, a missing directory.
TEST_F(GoldenCli, StopsOnCaseDirectoriesItCannotUse) {
    ASSERT_FALSE(scratch_.make_directories("more/kro"));
    ASSERT_FALSE(scratch_.write_file("more/kro/help.transcript", help_transcript));
    write("kro/help.transcript", help_transcript);
    const CliRun twice = run({"--cases", (scratch_.path() / "more").string()});
    EXPECT_EQ(twice.status, harness::ExitStatus::exited(101));
    EXPECT_TRUE(contains(twice.err, "\"kro/help\"")) << twice.err;
    EXPECT_TRUE(contains(twice.err, (scratch_.path() / "more" / "kro" / "help.transcript").string())) << twice.err;
    EXPECT_TRUE(contains(twice.err, (cases() / "kro" / "help.transcript").string())) << twice.err;

    const CliRun missing = run({"--cases", (scratch_.path() / "absent").string()});
    EXPECT_EQ(missing.status, harness::ExitStatus::exited(101));
    EXPECT_TRUE(contains(missing.err, "absent")) << missing.err;

    // Help needs no case directory, and shows golden_cli's options before the harness's.
    const CliRun help = run({"--cases", (scratch_.path() / "absent").string(), "--help"});
    EXPECT_EQ(help.status, harness::ExitStatus::exited(0)) << help.err;
    EXPECT_TRUE(contains(help.out, "--cases DIR")) << help.out;
    EXPECT_TRUE(contains(help.out, "--exact")) << help.out;
}

}  // namespace
