// The built golden_cli on Markdown files in case directories made for each test: which blocks are
// cases and how they are named, errors at the file's own lines and columns, `@` files beside the
// file, marks, console blocks, and bless rewriting block bodies alone. POSIX: system programs.
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_case_fixture.h"
#include "harness/file_io.h"
#include "harness/process.h"
#include "harness/temp_directory.h"
#include "harness/text.h"

namespace {

namespace fs = std::filesystem;

using golden_cli_test::CliRun;
using golden_cli_test::contains;

class MarkdownCases : public golden_cli_test::CliCase {
protected:
    MarkdownCases() : CliCase("golden_cli_markdown_test.") {}

    // golden_cli --cases <cases> --program <kro> <arguments...>, with `settings` and none of the
    // caller's GOLDEN_CLI_ settings.
    CliRun run(std::vector<std::string> arguments,
               std::vector<std::pair<std::string, std::string>> settings = {}) const {
        arguments.insert(arguments.begin(), {"golden_cli", "--cases", cases().string(), "--program", GL_KRO});
        return run_program(GL_GOLDEN_CLI, std::move(arguments), std::move(settings), {"GOLDEN_CLI_CONSOLE_BLOCKS"});
    }
};

using Outcomes = std::map<std::string, std::string>;

constexpr std::string_view guide =
    "# A guide\n"
    "\n"
    "```transcript\n"
    "$ echo one\n"
    "> one\n"
    "```\n"
    "\n"
    "```sh\n"
    "echo not a case\n"
    "```\n"
    "\n"
    "```transcript name=listed\n"
    "%ignore shown, not run\n"
    "$ echo two\n"
    "```\n"
    "\n"
    "```console\n"
    "$ echo three\n"
    "three\n"
    "```\n"
    "\n"
    "```console\n"
    "output alone, no command: nothing to run\n"
    "```\n"
    "\n"
    "~~~transcript\n"
    "%should-fail\n"
    "$ echo four\n"
    "> five\n"
    "~~~\n";

// Transcript blocks are cases named after the file and the block's number or name; other blocks
// and the prose are not; console blocks count, and are cases when GOLDEN_CLI_CONSOLE_BLOCKS=1 and
// they hold a command.
TEST_F(MarkdownCases, EachTranscriptBlockIsACaseNamedAfterItsFile) {
    write("docs/guide.md", guide);
    write("docs/notes.md", "No blocks here.\n");
    write("kro.transcript", "$ kro --help\n>...\n");
    const CliRun off = run({});
    EXPECT_EQ(off.status, harness::ExitStatus::exited(0)) << off.out << off.err;
    EXPECT_EQ(
        off.outcomes,
        (Outcomes{{"docs/guide/1", "ok"}, {"docs/guide/5", "ok"}, {"docs/guide/listed", "ignored"}, {"kro", "ok"}}))
        << off.out;
    const CliRun on = run({}, {{"GOLDEN_CLI_CONSOLE_BLOCKS", "1"}});
    EXPECT_EQ(on.outcomes.at("docs/guide/3"), "ok") << on.out;
    EXPECT_EQ(on.outcomes.size(), off.outcomes.size() + 1) << on.out;
    const CliRun listing = run({"--list", "--format", "terse"});
    EXPECT_TRUE(contains(listing.out, "docs/guide/1: test\n")) << listing.out;

    const CliRun bad = run({}, {{"GOLDEN_CLI_CONSOLE_BLOCKS", "yes"}});
    EXPECT_EQ(bad.status, harness::ExitStatus::exited(101));
    EXPECT_TRUE(contains(bad.err, "error: the setting GOLDEN_CLI_CONSOLE_BLOCKS is \"yes\"")) << bad.err;
}

TEST_F(MarkdownCases, StopsOnTwoCasesOfOneName) {
    write("a.md", "```transcript name=x\n$ echo\n```\n```transcript name=x\n$ echo\n```\n");
    const CliRun twice = run({});
    EXPECT_EQ(twice.status, harness::ExitStatus::exited(101));
    EXPECT_TRUE(contains(twice.err, "two cases get the name \"a/x\"")) << twice.err;
    EXPECT_TRUE(contains(twice.err, "line 1") && contains(twice.err, "line 4")) << twice.err;

    // A transcript in a directory named as the file gives the name of a block too.
    write("a.md", "```transcript\n$ echo\n```\n");
    write("a/1.transcript", "$ echo\n");
    const CliRun beside = run({});
    EXPECT_EQ(beside.status, harness::ExitStatus::exited(101));
    EXPECT_TRUE(contains(beside.err, "two cases get the name \"a/1\"")) << beside.err;
    EXPECT_TRUE(contains(beside.err, "1.transcript")) << beside.err;

    fs::remove(cases() / "a.md");
    fs::remove_all(cases() / "a");
    for (const std::string name : {"a/b", "..", ""}) {
        SCOPED_TRACE(name);
        write("b.md", "```transcript name=" + name + "\n$ echo\n```\n");
        const CliRun bad = run({});
        EXPECT_EQ(bad.status, harness::ExitStatus::exited(101));
        EXPECT_TRUE(contains(bad.err, "is named \"" + name + "\"")) << bad.err;
    }
}

// A block that does not parse fails at its line and column in the Markdown file, also inside a
// list or a block quote, whose markers move the column.
TEST_F(MarkdownCases, ReportsErrorsAtTheLineAndColumnOfTheFile) {
    write("top.md", "Prose.\n\n```transcript\n$ echo\n?x\n```\n");
    write("list.md", "- item\n\n  ```transcript\n  $ echo\n  > ok\n  >x\n  ```\n");
    write("quote.md", "> ```transcript\n> $ echo 'open\n> ```\n");
    const CliRun result = run({});
    EXPECT_EQ(result.outcomes, (Outcomes{{"list/1", "FAILED"}, {"quote/1", "FAILED"}, {"top/1", "FAILED"}}));
    const std::string dir = cases().string();
    EXPECT_TRUE(contains(result.out, dir + "/top.md:5:2: expected a space after ?")) << result.out;
    EXPECT_TRUE(contains(result.out, dir + "/list.md:6:4: expected `> text`")) << result.out;
    EXPECT_TRUE(contains(result.out, dir + "/quote.md:2:10: expected a closing '")) << result.out;
}

// A mismatch is reported at the command's line in the file; `@` files lie beside the file.
TEST_F(MarkdownCases, ReportsMismatchesAtTheFilesLinesAndReadsFilesBesideIt) {
    write("sub/doc.md",
          "Intro.\n\n- step\n\n  ```transcript\n  $ echo hi\n  > ho\n  ```\n\n"
          "```transcript\n$ cat\n<@ input.txt\n>@ expected.txt\n```\n");
    write("sub/input.txt", "piped\n");
    write("sub/expected.txt", "piped\n");
    const CliRun result = run({});
    EXPECT_EQ(result.outcomes, (Outcomes{{"sub/doc/1", "FAILED"}, {"sub/doc/2", "ok"}})) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "panicked at " + cases().string() + "/sub/doc.md:6:3:")) << result.out;
    EXPECT_TRUE(contains(result.out, "line 6:\n$ echo hi\n- > ho\n+ > hi")) << result.out;
}

// Bless rewrites each block body that did not match, and nothing else: the prose, the fences and
// the other blocks stay byte for byte, also in a CR LF file; the file is named once.
TEST_F(MarkdownCases, BlessRewritesOnlyTheBodiesOfBlocks) {
    const std::string before =
        "# Title\r\n\r\nText `x`.\r\n\r\n```transcript\r\n$ echo new\r\n> old\r\n```\r\n"
        "between\r\n\r\n````transcript name=b\r\n$ printf 'a\\nb\\n'\r\n> a\r\n````\r\n"
        "\r\n```sh\r\n$ echo other\r\n> old\r\n```\r\n\r\n```transcript\r\n$ echo same\r\n> same\r\n```\r\nend";
    const std::string after =
        "# Title\r\n\r\nText `x`.\r\n\r\n```transcript\r\n$ echo new\r\n> new\r\n```\r\n"
        "between\r\n\r\n````transcript name=b\r\n$ printf 'a\\nb\\n'\r\n> a\r\n> b\r\n````\r\n"
        "\r\n```sh\r\n$ echo other\r\n> old\r\n```\r\n\r\n```transcript\r\n$ echo same\r\n> same\r\n```\r\nend";
    write("doc.md", before);
    write("matching.md", "Prose\n```transcript\n$ echo same\n> same\n```");
    const CliRun blessed = run({}, {{"GOLDEN_CLI_BLESS", "1"}});
    EXPECT_EQ(blessed.status, harness::ExitStatus::exited(0)) << blessed.out << blessed.err;
    EXPECT_EQ(read("doc.md"), after);
    EXPECT_EQ(read("matching.md"), "Prose\n```transcript\n$ echo same\n> same\n```");
    const std::string line = "blessed " + (cases() / "doc.md").string() + "\n";
    EXPECT_EQ(blessed.err, line) << blessed.err;
    const CliRun again = run({});
    EXPECT_EQ(again.status, harness::ExitStatus::exited(0)) << again.out;
}

// The blocks of one file run as parallel cases; each bless reads the file again and writes it in
// turn, so none undoes another's.
TEST_F(MarkdownCases, BlessOfManyBlocksOfOneFileLosesNone) {
    std::string before;
    std::string after;
    for (int i = 1; i <= 12; ++i) {
        const std::string block = "```transcript\n$ echo " + std::to_string(i) + "\n";
        before += "Step " + std::to_string(i) + ".\n\n" + block + "> old\n```\n\n";
        after += "Step " + std::to_string(i) + ".\n\n" + block + "> " + std::to_string(i) + "\n```\n\n";
    }
    write("steps.md", before);
    const CliRun blessed = run({}, {{"GOLDEN_CLI_BLESS", "1"}, {"GOLDEN_CLI_THREADS", "8"}});
    EXPECT_EQ(blessed.status, harness::ExitStatus::exited(0)) << blessed.out;
    EXPECT_EQ(read("steps.md"), after);
}

// A case that must fail shows a failure on purpose: bless checks it and leaves it as written, in a
// transcript as in a block, where blessing it would make it pass and so fail.
TEST_F(MarkdownCases, BlessLeavesCasesThatMustFailAsWritten) {
    const std::string transcript = "%should-fail + > hi\n$ echo hi\n> ho\n";
    const std::string markdown = "```transcript\n" + transcript + "```\n";
    write("doc.md", markdown);
    write("plain.transcript", transcript);
    const CliRun blessed = run({}, {{"GOLDEN_CLI_BLESS", "1"}});
    EXPECT_EQ(blessed.status, harness::ExitStatus::exited(0)) << blessed.out << blessed.err;
    EXPECT_EQ(blessed.outcomes, (Outcomes{{"doc/1", "ok"}, {"plain", "ok"}})) << blessed.out;
    EXPECT_EQ(read("doc.md"), markdown);
    EXPECT_EQ(read("plain.transcript"), transcript);
}

// Inside a list or a block quote, each new line of a block gets the container's prefix.
TEST_F(MarkdownCases, BlessKeepsThePrefixOfAListOrQuote) {
    write("list.md", "- step\n\n  ```transcript\n  $ echo hi\n  > ho\n  ```\n");
    write("quote.md", "> ```transcript\n> $ printf 'a\\n\\nb\\n'\n> ```\n");
    const CliRun blessed = run({}, {{"GOLDEN_CLI_BLESS", "1"}});
    EXPECT_EQ(blessed.status, harness::ExitStatus::exited(0)) << blessed.out;
    EXPECT_EQ(read("list.md"), "- step\n\n  ```transcript\n  $ echo hi\n  > hi\n  ```\n");
    EXPECT_EQ(read("quote.md"), "> ```transcript\n> $ printf 'a\\n\\nb\\n'\n> > a\n> >\n> > b\n> ```\n");
    EXPECT_EQ(run({}).status, harness::ExitStatus::exited(0));
}

// Console blocks: output unprefixed, standard error after standard output, `? N` for the exit
// code; bless writes them back in the same form.
TEST_F(MarkdownCases, ConsoleBlocksRunAndBlessInTheirOwnForm) {
    write("doc.md", "```console\n$ sh -c 'echo out; echo err >&2; exit 3'\nout\nerr\n? 3\n$ echo gone\nstale\n```\n");
    const std::vector<std::pair<std::string, std::string>> on = {{"GOLDEN_CLI_CONSOLE_BLOCKS", "1"}};
    const CliRun first = run({}, on);
    EXPECT_EQ(first.outcomes, (Outcomes{{"doc/1", "FAILED"}})) << first.out;
    EXPECT_TRUE(contains(first.out, "line 6:\n$ echo gone\n- > stale\n+ > gone")) << first.out;
    auto bless = on;
    bless.emplace_back("GOLDEN_CLI_BLESS", "1");
    const CliRun blessed = run({}, bless);
    EXPECT_EQ(blessed.status, harness::ExitStatus::exited(0)) << blessed.out;
    EXPECT_EQ(read("doc.md"),
              "```console\n$ sh -c 'echo out; echo err >&2; exit 3'\nout\nerr\n? 3\n$ echo gone\ngone\n```\n");
    EXPECT_EQ(run({}, on).status, harness::ExitStatus::exited(0));

    // What the block cannot show is not blessed.
    write("doc.md", "```console\n$ printf 'no line end'\n```\n");
    const CliRun refused = run({}, bless);
    EXPECT_TRUE(contains(refused.out, "it is a console block, and it printed what a console block cannot show"))
        << refused.out;
}

// A console block shows standard output and standard error as a terminal does, in the order they
// were written; the key console-blocks turns such blocks on for the files its directory holds.
TEST_F(MarkdownCases, ConsoleBlocksShowBothStreamsInTheOrderWrittenAndTheKeyTurnsThemOn) {
    const std::string interleaved = "$ sh -c 'echo one; echo two >&2; echo three'\n";
    write("doc.md", "```console\n" + interleaved + "one\nthree\ntwo\n```\n");
    EXPECT_EQ(run({}).outcomes, Outcomes{}) << "console blocks are off without the setting or the key";
    write("golden_cli.toml", "console-blocks = true\n");
    const CliRun out_of_order = run({});
    EXPECT_EQ(out_of_order.outcomes, (Outcomes{{"doc/1", "FAILED"}})) << out_of_order.out;
    auto bless = std::vector<std::pair<std::string, std::string>>{{"GOLDEN_CLI_BLESS", "1"}};
    EXPECT_EQ(run({}, bless).status, harness::ExitStatus::exited(0));
    EXPECT_EQ(read("doc.md"), "```console\n" + interleaved + "one\ntwo\nthree\n```\n");
    EXPECT_EQ(run({}).outcomes, (Outcomes{{"doc/1", "ok"}}));
}

// golden_cli's options stand first: after a harness option, --cases is the harness's, which has none.
TEST_F(MarkdownCases, ACasesOptionAfterAHarnessOptionIsRefused) {
    write("doc.md", "```transcript\n$ echo\n>\n```\n");
    const CliRun result = run({"--exact", "doc/1", "--cases", "elsewhere"});
    EXPECT_EQ(result.status, harness::ExitStatus::exited(101));
    EXPECT_TRUE(contains(result.err, "error: Unrecognized option: 'cases'")) << result.err;
}

}  // namespace
