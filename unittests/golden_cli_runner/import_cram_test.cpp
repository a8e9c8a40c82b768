// cram test files turned into transcripts, checked byte for byte; and the sub-command's files,
// statuses and messages.
#include "golden_cli/import_cram.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "golden_cli/text_regex.h"

namespace golden_cli {
namespace {

namespace fs = std::filesystem;

// Every converted transcript starts with this line naming the source file, so each expected text
// is this line followed by the row's transcript, with the file passed to the converter as "t.t".
constexpr std::string_view head = "# Imported from the cram file t.t by golden_cli import-cram.\n";

// One conversion case. `why` labels the failure trace, `cram` is the input, `transcript` the
// expected text after the head line, and `problems` the expected messages.
struct CramRow {
    std::string_view why;
    std::string_view cram;
    std::string_view transcript;  // after the head line
    std::vector<std::string> problems;
};

// The table is held in a function-local static, built on the first call and returned by reference,
// so every later call sees the same rows.
const std::vector<CramRow>& cram_rows() {
    // Worked example from the "an exit code" row: "  $ false\n  [1]\n" loses its two-space indent,
    // keeps the `$` command, and its last bracket line [1] becomes "? 1". A bracket line that is
    // not last stays printed output, as the "[0] and a bracket line" row shows.
    static const std::vector<CramRow> rows = {
        {"prose becomes comments, commands and output lines stay in order",
         "Some prose.\n\n  $ echo foo\n  foo\n",
         "# Some prose.\n\n$ echo foo\n> foo\n",
         {}},
        {"an empty output line and a file without its last line end",
         "  $ printf '\\nx\\n'\n  \n  x",
         "$ printf '\\nx\\n'\n>\n> x\n",
         {}},
        {"an exit code", "  $ false\n  [1]\n", "$ false\n? 1\n", {}},
        {"[0] and a bracket line that is not last are printed text",
         "  $ echo '[0]'\n  [0]\n  $ printf '[2]\\nx\\n'\n  [2]\n  x\n",
         "$ echo '[0]'\n> [0]\n$ printf '[2]\\nx\\n'\n> [2]\n> x\n",
         {}},
        {"no line end", "  $ printf foo\n  foo (no-eol)\n", "$ printf foo\n>\\ foo\n", {}},
        {"escaped output becomes the \\ form",
         "  $ printf '\\001\\t\\\\\\n'\n  \\x01\\t\\\\ (esc)\n",
         "$ printf '\\001\\t\\\\\\n'\n>\\ \\x01\\t\\\\\\n\n",
         {}},
        {"an escaped line without a line end",
         "  $ printf '\\001'\n  \\x01 (no-eol) (esc)\n",
         "$ printf '\\001'\n>\\ \\x01\n",
         {}},
        {"an escaped line of plain text also matches the line printed with its mark",
         "  $ echo hi\n  hi (esc)\n",
         "$ echo hi\n>~ hi(?: \\(esc\\))?\n",
         {}},
        {"a regular expression that matches its own line stays as it is",
         "  $ date\n  .+ (re)\n",
         "$ date\n>~ .+\n",
         {}},
        {"a regular expression that does not match its own line also takes that line",
         "  $ echo 12\n  \\d+ (re)\n",
         "$ echo 12\n>~ (?:\\d+)|\\\\d\\+ \\(re\\)\n",
         {}},
        {"a glob with stars only becomes a >* line", "  $ pwd\n  /tmp/* (glob)\n", "$ pwd\n>* /tmp/*\n", {}},
        {"a glob with ? becomes a regular expression, with cram's escapes",
         "  $ echo 'a*b?c'\n  a\\*b\\?? (glob)\n",
         "$ echo 'a*b?c'\n>~ (?:a\\*b\\?.)|a\\\\\\*b\\\\\\?\\? \\(glob\\)\n",
         {}},
        {"a glob's stray backslash is a backslash",
         "  $ echo 'a\\b'\n  a\\b* (glob)\n",
         "$ echo 'a\\b'\n>* a\\\\b*\n",
         {}},
        {"continuation lines run through eval",
         "  $ echo a &&\n  > echo b\n  a\n  b\n",
         "$ eval \"$(printf '%b\\n' 'echo a &&' 'echo b')\"\n> a\n> b\n",
         {}},
        {"eval's lines keep quotes and backslashes",
         "  $ echo \"a\\\\b\" 'c' &&\n  > echo d\n",
         "$ eval \"$(printf '%b\\n' 'echo \\0042a\\\\\\\\b\\0042 '\\''c'\\'' &&' 'echo d')\"\n",
         {}},
        {"a heredoc keeps its body lines", "  $ cat <<EOF\n  > x\n  > EOF\n  x\n", "$ cat <<EOF\nx\nEOF\n> x\n", {}},
        {"a function definition runs again before each later command",
         "  $ f() {\n  >   echo it\n  > }\n  $ f\n  it\n",
         "$ eval \"$(printf '%b\\n' 'f() {' '  echo it' '}')\"\n"
         "$ eval \"$(printf '%b\\n' 'f() {' '  echo it' '}')\"; f\n> it\n",
         {}},
        {"cd and variables run again before each later command",
         "  $ cd /tmp\n  $ X=1\n  $ echo \"$X\" 'it'\\''s'\n  1 it's\n",
         "$ cd /tmp\n$ eval \"$(printf '%b\\n' 'cd /tmp')\"; X=1\n"
         "$ eval \"$(printf '%b\\n' 'cd /tmp' 'X=1')\"; echo \"$X\" 'it'\\''s'\n> 1 it's\n",
         {}},
        {"a heredoc after state",
         "  $ X=1\n  $ cat <<E\n  > $X\n  > E\n  1\n",
         "$ X=1\n$ eval \"$(printf '%b\\n' 'X=1')\"; cat <<E\n$X\nE\n> 1\n",
         {}},
        {"a subshell keeps its state to itself", "  $ (cd /tmp && pwd)\n  /tmp\n", "$ (cd /tmp && pwd)\n> /tmp\n", {}},
        {"$TESTFILE becomes the file's name",
         "  $ echo $TESTFILE ${TESTFILE}x $TESTFILES\n  t.t t.tx\n",
         "$ echo t.t t.tx $TESTFILES\n> t.t t.tx\n",
         {}},
        {"exit 80 first skips the file",
         "  $ exit 80\n  $ echo no\n",
         "%ignore cram skips this file (exit 80)\n# cram: $ exit 80\n$ echo no\n",
         {}},
        {"a file without commands is ignored",
         "Only prose.\n",
         "%ignore cram reports a file without commands as empty\n# Only prose.\n",
         {}},
        {"state in a compound command is not converted",
         "  $ mkdir d && cd d\n  $ pwd\n",
         "# not converted: $ mkdir d && cd d\n$ pwd\n",
         {"1: not converted: `cd` changes the state of cram's one shell session, inside a compound command"}},
        {"alias and source are not converted",
         "  $ alias ll='ls -l'\n  $ . ./env.sh\n",
         "# not converted: $ alias ll='ls -l'\n# not converted: $ . ./env.sh\n",
         {"1: not converted: `alias` changes the state of cram's one shell session",
          "2: not converted: `.` changes the state of cram's one shell session"}},
        {"a state command that prints cannot run again",
         "  $ cd nowhere\n  cd: nowhere: No such file\n  [2]\n",
         "# not converted: $ cd nowhere\n#   cd: nowhere: No such file\n",
         {"1: not converted: `cd` that prints or fails: it cannot be run again before later commands"}},
        {"a heredoc in a function definition",
         "  $ f() {\n  > cat <<E\n  > E\n  > }\n",
         "# not converted: $ eval \"$(printf '%b\\n' 'f() {' 'cat <<E' 'E' '}')\"\n",
         {"1: not converted: a heredoc in a command that sets state of the session"}},
        {"exit 80 after other commands",
         "  $ true\n  $ exit 80\n",
         "$ true\n# not converted: $ exit 80\n",
         {"2: not converted: exit 80 after other commands: cram skips the file then"}},
        {"a placeholder in a command",
         "  $ echo %{home}\n",
         "# not converted: $ echo %{home}\n",
         {"1: not converted: a command with %{, which golden_cli reads as a placeholder"}},
        {"output and continuations before any command",
         "  x\n  > y\n",
         "%ignore cram reports a file without commands as empty\n",
         {"1: not converted: an output line before any command",
          "2: not converted: a continuation line (>) that follows no command line"}},
        {"a bad escaped line is kept as written",
         "  $ echo\n  \\x4 (esc)\n",
         "$ echo\n> \\x4 (esc)\n",
         {"2: not converted: an (esc) line that is not a valid escaped text"}},
        {"a regular expression RE2 does not read is the line as written",
         "  $ echo\n  a\\Z (re)\n",
         "$ echo\n> a\\Z (re)\n",
         {"2: not converted: an (re) line that RE2 does not read (invalid escape sequence: \\Z); written as the "
          "literal line, which is all cram matches when Python does not read it either"}},
    };
    return rows;
}

// For each row, both the whole transcript and the problem list must match exactly. The lists are
// compared as vectors, so message order and count matter as well as the text.
TEST(ConvertCram, WritesEachConstructAsATranscriptAndNamesWhatItCannotConvert) {
    // Several rows expect `>~` lines or an RE2 error message, so a build without
    // regular-expression lines skips the whole table, not only those rows.
    if (!TextRegex::available()) GTEST_SKIP() << "this build has no regular-expression lines";
    for (const auto& row : cram_rows()) {
        SCOPED_TRACE(row.why);
        // "t.t" is both the name written into the head line and the value that $TESTFILE and
        // ${TESTFILE} are replaced with.
        const CramConversion conversion = convert_cram(row.cram, "t.t");
        EXPECT_EQ(conversion.transcript, std::string(head) + std::string(row.transcript));
        EXPECT_EQ(conversion.problems, row.problems);
    }
}

// Drives the import-cram sub-command on real files in a fresh directory per test, capturing stderr
// to check its messages.
class ImportCramCommand : public testing::Test {
protected:
    // The directory name joins gtest's random seed with the current test's name, so different
    // tests never share a directory. This initializer runs when gtest builds the fixture for a
    // test, which is when `current_test_info()` names that test.
    fs::path scratch = fs::temp_directory_path() /
                       ("golden_cli_import_cram_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                        "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers from an earlier run with the same seed and test are removed first, so each test
    // starts with an empty directory.
    void SetUp() override {
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
    // gtest runs TearDown even after a fatal assertion, so the directory is removed either way.
    void TearDown() override { fs::remove_all(scratch); }
    // Binary mode keeps the bytes as written, with no line-end translation. The temporary stream
    // reports nothing if the file cannot be opened.
    void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }
    // A file that cannot be opened reads as an empty string, because copying from an unopened
    // buffer inserts nothing.
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Returns the sub-command's status unchanged. The tests expect 0 for a clean run, 1 when some
    // file could not be read, written or fully converted, and 2 for a usage error.
    int run(std::vector<std::string> arguments) { return run_import_cram(arguments); }
};

TEST_F(ImportCramCommand, WritesATranscriptPerFileAndTheConfiguration) {
    write(scratch / "a.t", "  $ echo a\n  a\n");
    // A lone `cd` is a state command the converter can replay, so the first run reports nothing.
    write(scratch / "b.t", "  $ cd x\n");
    testing::internal::CaptureStderr();
    // This run passes the target as two words ("--to DIR"). The second run uses the "--to=DIR"
    // form, so both spellings are exercised.
    EXPECT_EQ(run({(scratch / "a.t").string(), "--to", (scratch / "out").string()}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(read(scratch / "out" / "a.transcript"),
              "# Imported from the cram file a.t by golden_cli import-cram.\n$ echo a\n> a\n");
    // The configuration must match the `cram_suite_config` text byte for byte.
    EXPECT_EQ(read(scratch / "out" / "golden_cli.toml"), cram_suite_config);
    // A second run keeps the same configuration, refuses to replace a.transcript and still writes b.
    write(scratch / "b.t", "  $ true\n  $ cd x && ls\n");
    testing::internal::CaptureStderr();
    // Status 1 here comes alongside a refused a.transcript and an unconverted line. Even so, the
    // run still writes b.transcript, checked below.
    EXPECT_EQ(run({(scratch / "a.t").string(), (scratch / "b.t").string(), "--to=" + (scratch / "out").string()}), 1);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("a.transcript exists; not replaced"), std::string::npos) << errors;
    // Problems are reported as "<input path>:<line>: <message>".
    EXPECT_NE(errors.find((scratch / "b.t").string() + ":2: not converted: `cd`"), std::string::npos) << errors;
    EXPECT_EQ(read(scratch / "out" / "b.transcript"),
              "# Imported from the cram file b.t by golden_cli import-cram.\n$ true\n# not converted: $ cd x && ls\n");
}

TEST_F(ImportCramCommand, WritesNothingThroughALinkThatStandsWhereATranscriptGoes) {
    write(scratch / "a.t", "  $ true\n");
    fs::create_directories(scratch / "out");
    std::error_code error;
    // The error_code overload is used so that a platform that cannot make links skips the test
    // instead of throwing.
    fs::create_symlink(scratch / "elsewhere", scratch / "out" / "a.transcript", error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({(scratch / "a.t").string(), "--to", (scratch / "out").string()}), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("a.transcript exists; not replaced"), std::string::npos);
    // The link points at a path that does not exist. `fs::exists` follows the link, so this checks
    // that nothing was created at its target.
    EXPECT_FALSE(fs::exists(scratch / "elsewhere"));
}

// Covers usage errors first, then an unreadable input, then a configuration file that differs from
// the expected one.
TEST_F(ImportCramCommand, UsageErrorsAndUnreadableFiles) {
    const std::vector<std::vector<std::string>> usage_errors = {
        {},
        {"a.t"},
        {"--to", (scratch / "out").string()},
        {"a.t", "--to"},
        {"a.t", "--to", (scratch / "out").string(), "--force"},
    };
    // The relative "a.t" in these argument lists names no file, yet the expected status is 2, not
    // 1. So the usage check must come before any input is read.
    for (const auto& arguments : usage_errors) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(run(arguments), 2);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("usage: golden_cli import-cram FILE.t... --to DIR"),
                  std::string::npos);
    }
    testing::internal::CaptureStderr();
    // An input that cannot be read gives status 1 and a message naming it.
    EXPECT_EQ(run({(scratch / "missing.t").string(), "--to", (scratch / "out").string()}), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing.t: cannot read it"), std::string::npos);
    // An existing configuration with other contents is refused. The check at the end of the test
    // shows it is left exactly as it was.
    write(scratch / "out" / "golden_cli.toml", "shell = [\"bash\", \"-c\"]\n");
    write(scratch / "a.t", "  $ true\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({(scratch / "a.t").string(), "--to", (scratch / "out").string()}), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("differs from the one import-cram writes; not replaced"),
              std::string::npos);
    EXPECT_EQ(read(scratch / "out" / "golden_cli.toml"), "shell = [\"bash\", \"-c\"]\n");
    // Refusing the configuration does not stop the transcript from being written.
    EXPECT_TRUE(fs::exists(scratch / "out" / "a.transcript"));
}

}  // namespace
}  // namespace golden_cli
