// The built golden_cli on case directories with golden_cli.toml files: the configuration's keys
// and errors, the clean environment seen from inside a command, the shell, merged streams, the
// conditions in each report format, and the files copied into a home. POSIX: the commands are the
// system's shell tools.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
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

class GoldenCliSuite : public golden_cli_test::CliCase {
protected:
    GoldenCliSuite() : CliCase("golden_cli_suite_test.") {}

    // golden_cli --cases <cases> <arguments...> with `settings`, none of the caller's GOLDEN_CLI_
    // settings, and LANG, TZ and a PAGER of the caller's that the clean environment must replace.
    CliRun run(std::vector<std::string> arguments,
               std::vector<std::pair<std::string, std::string>> settings = {}) const {
        arguments.insert(arguments.begin(), {"golden_cli", "--cases", cases().string()});
        golden_cli_test::Settings environment = {{"TMPDIR", (scratch_.path() / "tmp").string()},
                                                 {"LANG", "C.UTF-8"},
                                                 {"TZ", "Europe/Paris"},
                                                 {"PAGER", "less"}};
        for (auto& setting : settings) environment.push_back(std::move(setting));
        return run_program(GL_GOLDEN_CLI, std::move(arguments), std::move(environment),
                           {"GOLDEN_CLI_ENV", "GOLDEN_CLI_JUNIT_FILE", "LC_ALL", "LANGUAGE", "COLUMNS"});
    }
};

constexpr std::string_view environment_command =
    "$ env -0 | tr '\\0\\n' '\\n ' | grep -E '^(LC_ALL|LANG|LANGUAGE|TZ|COLUMNS|TMPDIR|TMP|TEMP|HOME|PAGER|SET)=' | "
    "sort\n";

// What a command sees: the clean variables on top of golden_cli's environment, the home, the
// temporary directory inside it (and removed with it), the keys env.set and env.remove.
TEST_F(GoldenCliSuite, TheCleanEnvironmentIsWhatACommandSees) {
    write("golden_cli.toml", "shell = [\"sh\", \"-c\"]\n[env]\nset = { SET = \"%{home}/x\" }\nremove = [\"PAGER\"]\n");
    write("clean.transcript", std::string(environment_command) +
                                  "> COLUMNS=80\n"
                                  "> HOME=%{home}\n"
                                  "> LANG=C\n"
                                  "> LANGUAGE=C\n"
                                  "> LC_ALL=C\n"
                                  "> SET=%{home}/x\n"
                                  "> TEMP=%{home}/.tmp\n"
                                  "> TMP=%{home}/.tmp\n"
                                  "> TMPDIR=%{home}/.tmp\n"
                                  "> TZ=UTC\n"
                                  "$ mktemp\n"
                                  ">* %{home}/.tmp/tmp.*\n");
    const CliRun passing = run({});
    EXPECT_EQ(passing.status, harness::ExitStatus::exited(0)) << passing.out << passing.err;
    EXPECT_TRUE(fs::is_empty(scratch_.path() / "tmp"));

    // GOLDEN_CLI_ENV=inherit gives golden_cli's own environment back, and so does the key.
    const std::string inherited = std::string(environment_command) +
                                  "> HOME=%{home}\n"
                                  "> LANG=C.UTF-8\n"
                                  "> SET=%{home}/x\n"
                                  "> TMPDIR=%{cases}/../tmp\n"
                                  "> TZ=Europe/Paris\n";
    write("clean.transcript", inherited);
    const CliRun by_setting = run({}, {{"GOLDEN_CLI_ENV", "inherit"}});
    EXPECT_FALSE(contains(by_setting.out, "+ > TZ") || contains(by_setting.out, "- > TZ")) << by_setting.out;
    EXPECT_TRUE(contains(by_setting.out, "+ > TMPDIR=" + (scratch_.path() / "tmp").string())) << by_setting.out;
    write("golden_cli.toml", "environment = \"inherit\"\nshell = [\"sh\", \"-c\"]\n[env.set]\nSET = \"%{home}/x\"\n");
    const CliRun by_key = run({});
    EXPECT_TRUE(contains(by_key.out, "+ > PAGER=less")) << by_key.out;
    EXPECT_TRUE(contains(by_key.out, "  > TZ=Europe/Paris")) << by_key.out;
    // The setting wins over the key.
    const CliRun setting_wins = run({}, {{"GOLDEN_CLI_ENV", "clean"}});
    EXPECT_TRUE(contains(setting_wins.out, "+ > TZ=UTC")) << setting_wins.out;

    const CliRun bad_setting = run({}, {{"GOLDEN_CLI_ENV", "dirty"}});
    EXPECT_EQ(bad_setting.status, harness::ExitStatus::exited(101));
    EXPECT_EQ(bad_setting.err, "error: GOLDEN_CLI_ENV is \"dirty\"; expected clean or inherit\n");
}

// A bad file stops the run before any case, naming the file, line and column; a file in a
// directory without transcripts is never read.
TEST_F(GoldenCliSuite, ABadConfigurationStopsTheRunBeforeAnyCase) {
    write("a.transcript", "$ touch %{cases}/ran\n");
    write("sub/golden_cli.toml", "\ntime-limit = 5\n");
    write("sub/b.transcript", "$ true\n");
    write("empty/golden_cli.toml", "not toml");
    const CliRun bad = run({});
    EXPECT_EQ(bad.status, harness::ExitStatus::exited(101));
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "error: " + (cases() / "sub/golden_cli.toml").string() +
                           ":2:14: expected a string such as \"10s\" or \"500ms\" for time-limit, not an integer\n");
    EXPECT_FALSE(fs::exists(cases() / "ran"));
}

// The program key names the program under test, relative to its file; --program wins over it. The
// time-limit key is the default of %time-limit, and GOLDEN_CLI_TIMEOUT wins over it.
TEST_F(GoldenCliSuite, SettingsAndOptionsWinOverTheFile) {
    write("golden_cli.toml", "program = \"bin/echo-tool\"\ntime-limit = \"200ms\"\n");
    ASSERT_FALSE(scratch_.make_directories("cases/bin"));
    ASSERT_FALSE(scratch_.write_file("cases/bin/echo-tool", "#!/bin/sh\necho file \"$@\"\n"));
    fs::permissions(cases() / "bin/echo-tool", fs::perms::owner_all, fs::perm_options::add);
    write("program.transcript", "$ echo-tool a\n> file a\n$ sleep 1\n");
    const CliRun by_file = run({});
    EXPECT_TRUE(contains(by_file.out,
                         "line 3: it did not finish within the time limit of 0.2 s (the key time-limit of "
                         "golden_cli.toml)"))
        << by_file.out;
    EXPECT_FALSE(contains(by_file.out, "line 1:")) << by_file.out;

    const CliRun by_option = run({"--program", "/bin/echo"}, {{"GOLDEN_CLI_TIMEOUT", "5"}});
    EXPECT_TRUE(contains(by_option.out, "line 1: cannot run it")) << by_option.out;
    EXPECT_FALSE(contains(by_option.out, "line 3:")) << by_option.out;
}

// A pipeline, a redirection and a heredoc in the shell; placeholders reach it quoted.
TEST_F(GoldenCliSuite, TheShellRunsPipesRedirectionsAndHeredocs) {
    write("shell.transcript",
          "%shell\n"
          "$ printf 'b\\na\\n' | sort > %{home}/sorted; cat sorted\n"
          "> a\n"
          "> b\n"
          "$ cat <<EOF | tr a-z A-Z\n"
          "one $((1 + 1))\n"
          "EOF\n"
          "> ONE 2\n"
          "$ cd %{cases} && basename \"$PWD\"\n"
          "> cases\n");
    write("plain.transcript", "$ echo a | tr a b\n");
    const CliRun both = run({});
    EXPECT_TRUE(contains(both.out, "test shell ... ok")) << both.out;
    EXPECT_TRUE(contains(both.out,
                         "plain.transcript:1:10: | is shell syntax; quote it to pass it as text; or run the "
                         "commands in a shell: the key shell = [\"sh\", \"-c\"] of golden_cli.toml, or a "
                         "%shell mark"))
        << both.out;

    // Bless keeps a heredoc's lines with its command and rewrites what follows them.
    write("shell.transcript", "%shell\n$ cat <<-EOF\n\tkept\n\tEOF\n> old\n");
    const CliRun blessed = run({"--exact", "shell"}, {{"GOLDEN_CLI_BLESS", "1"}});
    EXPECT_EQ(blessed.status, harness::ExitStatus::exited(0)) << blessed.out << blessed.err;
    EXPECT_EQ(read(cases() / "shell.transcript"), "%shell\n$ cat <<-EOF\n\tkept\n\tEOF\n> kept\n");
}

// Standard error goes to the standard output pipe, in the order the program wrote them.
TEST_F(GoldenCliSuite, MergedStreamsKeepTheOrderOfWriting) {
    write("golden_cli.toml", "shell = [\"sh\", \"-c\"]\n");
    write("merged.transcript",
          "%merge-stderr\n"
          "$ for i in 1 2 3; do echo out $i; echo err $i >&2; done; exit 3\n"
          "> out 1\n> err 1\n> out 2\n> err 2\n> out 3\n> err 3\n? 3\n");
    write("sub/golden_cli.toml", "merge-stderr = true\n");
    write("sub/by_key.transcript", "$ set -x; echo hi\n> + echo hi\n> hi\n");
    const CliRun merged = run({});
    EXPECT_EQ(merged.status, harness::ExitStatus::exited(0)) << merged.out;
}

// A case whose condition fails is ignored with the reason in every format, and runs with --ignored.
TEST_F(GoldenCliSuite, AnUnmetConditionIgnoresTheCaseWithItsReason) {
    write("golden_cli.toml", "requires-env = [\"GOLDEN_CLI_SUITE_TEST_SET\"]\n");
    write("needs.transcript", "%requires golden-cli-no-such-program sh\n$ touch %{cases}/ran\n");
    write("other.transcript", "%platform windows\n$ true\n");
    const CliRun pretty = run({}, {{"GOLDEN_CLI_SUITE_TEST_SET", "1"}});
    EXPECT_TRUE(contains(pretty.out, "test needs ... ignored, requires golden-cli-no-such-program\n")) << pretty.out;
    EXPECT_TRUE(contains(pretty.out, "test other ... ignored, requires the platform windows\n")) << pretty.out;
    EXPECT_FALSE(fs::exists(cases() / "ran"));

    const CliRun by_file = run({"--exact", "needs"});
    EXPECT_TRUE(contains(by_file.out, "test needs ... ignored, requires the variable GOLDEN_CLI_SUITE_TEST_SET\n"))
        << by_file.out;
    const CliRun terse = run({"--exact", "needs", "--format", "terse"});
    EXPECT_TRUE(contains(terse.out, "test: needs, ignore_message: requires the variable GOLDEN_CLI_SUITE_TEST_SET"))
        << terse.out;
    const CliRun json = run({"-Z", "unstable-options", "--format", "json", "--exact", "needs"},
                            {{"GOLDEN_CLI_DEVELOPMENT_BUILD", "1"}});
    EXPECT_TRUE(contains(json.out,
                         "\"event\": \"ignored\", \"message\": \"requires the variable "
                         "GOLDEN_CLI_SUITE_TEST_SET\""))
        << json.out;
    const fs::path junit = scratch_.path() / "junit.xml";
    run({"--exact", "needs"}, {{"GOLDEN_CLI_JUNIT_FILE", junit.string()}});
    EXPECT_TRUE(contains(read(junit), "<skipped message=\"requires the variable GOLDEN_CLI_SUITE_TEST_SET\"/>"))
        << read(junit);

    const CliRun forced = run({"--ignored", "--exact", "needs"});
    EXPECT_TRUE(contains(forced.out, "test needs ... ok")) << forced.out;
    EXPECT_TRUE(fs::exists(cases() / "ran"));
}

// The fixture directory, then `<name>.in/`, fill the home; a link is copied as a link, never
// followed, so a link that leads out of the case directory reads nothing there.
TEST_F(GoldenCliSuite, FixturesAndInputFilesFillTheHome) {
    write("golden_cli.toml", "fixtures = \"shared\"\nshell = [\"sh\", \"-c\"]\n");
    write("shared/both.txt", "from the fixtures\n");
    write("shared/only-fixture.txt", "fixture\n");
    write("case.in/both.txt", "from case.in\n");
    write("case.in/dir/deep.txt", "deep\n");
    ASSERT_FALSE(scratch_.write_file("secret.txt", "outside\n"));
    fs::create_symlink("../../secret.txt", cases() / "case.in/dir/out-link");
    fs::create_symlink("deep.txt", cases() / "case.in/dir/in-link");
    write("case.transcript",
          "$ cat both.txt only-fixture.txt dir/in-link\n"
          "> from case.in\n> fixture\n> deep\n"
          "$ readlink dir/out-link; cat dir/out-link 2>/dev/null || echo unreadable\n"
          "> ../../secret.txt\n> unreadable\n");
    write("other.transcript", "$ ls -A\n> .tmp\n> both.txt\n> only-fixture.txt\n");
    const CliRun filled = run({});
    EXPECT_EQ(filled.status, harness::ExitStatus::exited(0)) << filled.out;
}

// `<name>.out/` names files the home must hold after the last command; a mismatch shows a diff per
// file, and bless rewrites only the files that changed, keeping their wildcard lines.
TEST_F(GoldenCliSuite, OutputFilesAreCheckedAndBlessed) {
    write("golden_cli.toml", "shell = [\"sh\", \"-c\"]\n");
    write("made.transcript",
          "$ printf 'one\\ntook 12 ms\\n%s\\n' \"$HOME\" > log.txt; echo same > same.txt; echo more > other.txt\n"
          "$ mkdir -p d && ln -s ../same.txt d/link.txt\n");
    write("made.out/log.txt", "ONE\n>* took * ms\n%{home}\n");
    write("made.out/same.txt", "same\n");
    write("made.out/d/link.txt", "same\n");
    const CliRun failing = run({});
    EXPECT_EQ(failing.status, harness::ExitStatus::exited(101));
    EXPECT_TRUE(contains(failing.out, "2 of 3 files of " + (cases() / "made.out").string() +
                                          " are not in the home as written after the last command\n"
                                          "file made.out/d/link.txt: it is a link, not a file in the home\n\n"
                                          "file made.out/log.txt:\n"
                                          "- > ONE\n"
                                          "+ > one\n"
                                          "  >* took * ms\n"
                                          "  > %{home}\n"))
        << failing.out;

    write("made.out/d/link.txt", "");
    fs::remove_all(cases() / "made.out/d");
    const auto same_before = fs::last_write_time(cases() / "made.out/same.txt");
    const CliRun blessing = run({}, {{"GOLDEN_CLI_BLESS", "1"}});
    EXPECT_EQ(blessing.status, harness::ExitStatus::exited(0)) << blessing.out << blessing.err;
    EXPECT_EQ(read(cases() / "made.out/log.txt"), "one\n>* took * ms\n%{home}\n");
    EXPECT_EQ(fs::last_write_time(cases() / "made.out/same.txt"), same_before);
    EXPECT_FALSE(fs::exists(cases() / "made.out/other.txt"));
    EXPECT_EQ(run({}).status, harness::ExitStatus::exited(0));
}

// Under %bless-out-tree bless adds every regular file of the home to <name>.out/, byte for byte as
// a stream is blessed, but not the home's temporary directory and nothing through a link: neither
// one in the home (to a file or a directory outside it) nor one in <name>.out/.
TEST_F(GoldenCliSuite, OutputTreeIsBlessedWholeUnderItsMark) {
    ASSERT_FALSE(scratch_.make_directories("outside/dir"));
    ASSERT_FALSE(scratch_.write_file("outside/secret.txt", "secret\n"));
    ASSERT_FALSE(scratch_.write_file("outside/dir/inner.txt", "inner\n"));
    write("golden_cli.toml", "shell = [\"sh\", \"-c\"]\n");
    const std::string commands =
        "$ mkdir -p sub/deep && printf 'a\\n%s\\n' \"$HOME\" > sub/deep/new.txt; printf 'x\\001' > raw.bin; "
        "echo kept > named.txt; echo scratch > \"$TMPDIR/t.txt\"\n"
        "$ ln -s %{cases}/../outside/secret.txt link.txt && ln -s %{cases}/../outside/dir linkdir\n";
    write("tree.transcript", "%bless-out-tree\n" + commands);
    write("tree.out/named.txt", "kept\n");
    const auto named_before = fs::last_write_time(cases() / "tree.out/named.txt");

    const CliRun blessing = run({}, {{"GOLDEN_CLI_BLESS", "1"}});
    EXPECT_EQ(blessing.status, harness::ExitStatus::exited(0)) << blessing.out << blessing.err;
    EXPECT_EQ(read(cases() / "tree.out/sub/deep/new.txt"), "a\n%{home}\n");
    EXPECT_EQ(read(cases() / "tree.out/raw.bin"), std::string("x\x01"));
    EXPECT_EQ(read(cases() / "tree.out/named.txt"), "kept\n");
    EXPECT_EQ(fs::last_write_time(cases() / "tree.out/named.txt"), named_before);
    for (const char* absent : {".tmp", "link.txt", "linkdir", "secret.txt", "inner.txt"}) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(cases() / "tree.out" / absent))) << absent;
    }
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(cases() / "tree.out")) files += entry.is_regular_file();
    EXPECT_EQ(files, 3U);
    EXPECT_EQ(run({}).status, harness::ExitStatus::exited(0));

    // Without the mark the same commands add nothing.
    write("plain.transcript", commands);
    write("plain.out/named.txt", "kept\n");
    EXPECT_EQ(run({"plain"}, {{"GOLDEN_CLI_BLESS", "1"}}).status, harness::ExitStatus::exited(0));
    EXPECT_FALSE(fs::exists(cases() / "plain.out/sub"));
    EXPECT_FALSE(fs::exists(cases() / "plain.out/raw.bin"));

    // A link in <name>.out/ is not written through: bless fails and the outside stays as it was.
    write("linked.transcript", "%bless-out-tree\n" + commands);
    write("linked.out/named.txt", "kept\n");
    fs::create_directory_symlink(scratch_.path() / "outside/dir", cases() / "linked.out/sub");
    const CliRun refused = run({"linked"}, {{"GOLDEN_CLI_BLESS", "1"}});
    EXPECT_EQ(refused.status, harness::ExitStatus::exited(101)) << refused.out;
    EXPECT_TRUE(contains(refused.out, "linked.transcript is not blessed: ")) << refused.out;
    EXPECT_TRUE(contains(refused.out, "is a link")) << refused.out;
    EXPECT_FALSE(fs::exists(scratch_.path() / "outside/dir/deep"));
    EXPECT_EQ(read(scratch_.path() / "outside/secret.txt"), "secret\n");
}

}  // namespace
