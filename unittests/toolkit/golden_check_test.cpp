/*
 * Tests the golden-file layer: reading exit-code files, which are trimmed and parsed to a 32-bit
 * integer, and other golden files, which are taken as raw bytes, and then the GoldenSuite that
 * checks a run's exit code and output against the files in its golden directory. The GoldenCheck
 * fixture builds a suite with the prefix SORT_SUITE_ under a scratch root. Each test either
 * installs GoldenSettings directly through use() or has prepare() derive them from a map of named
 * settings. Checks run as check_eq on a value read through suite_.read_*, wrapped in failure_of.
 * Tests then inspect the files on disk, captured standard error and take_blessed_files to see what
 * bless, pending and diff modes did.
 */
#include "harness/golden.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "harness/checks.h"
#include "harness/error.h"
#include "harness/file_io.h"
#include "harness/temp_directory.h"
#include "unittests/platform/test_environment.h"
#include "unittests/toolkit/golden_test_support.h"

namespace harness {
namespace {

namespace fs = std::filesystem;
using testing::failure_of;
using testing::lookup_of;

// Writes in binary mode so that "\r\n" and bytes that are not UTF-8 reach the file unchanged,
// replacing any earlier content; a failed write is not reported.
void write(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Reads the whole file in binary mode; nullopt when it cannot be opened, so tests can tell a
// missing file from an empty one.
std::optional<std::string> contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every test and fixture gets its own directory under the prefix golden_test., so the golden files
// of one test never meet another's.
TempDirectory scratch() { return TempDirectory::create("golden_test.").value(); }

// One parser case: the text written to the exit-code file, the value expected on success, or else
// the error kind in error.
struct ExitCodeRow {
    std::string_view text;
    std::optional<std::int32_t> expected;
    ParseIntErrc error;  // when expected is empty
};

// The rows cover trimming of ASCII and Unicode white space, an optional single plus sign, both
// int32 limits exactly, and one past each limit. For example "2147483648" is INT_MAX + 1, so
// PosOverflow. They also cover non-decimal or split text (InvalidDigit) and text that is empty or
// only white space (Empty).
constexpr ExitCodeRow exit_code_rows[] = {
    {"0", 0, {}},
    {"1\n", 1, {}},
    {"3\r\n", 3, {}},
    {"  42 \t\n", 42, {}},
    {"+7", 7, {}},
    {"-2147483648", INT_MIN, {}},
    {"2147483647\n", INT_MAX, {}},
    {"\u00a0"
     "5\u2003",
     5,
     {}},  // Unicode white space around it
    {"2147483648", std::nullopt, ParseIntErrc::PosOverflow},
    {"-2147483649", std::nullopt, ParseIntErrc::NegOverflow},
    {"0x1", std::nullopt, ParseIntErrc::InvalidDigit},
    {"1 2", std::nullopt, ParseIntErrc::InvalidDigit},
    {"1.0", std::nullopt, ParseIntErrc::InvalidDigit},
    {"one", std::nullopt, ParseIntErrc::InvalidDigit},
    {"++1", std::nullopt, ParseIntErrc::InvalidDigit},
    {"", std::nullopt, ParseIntErrc::Empty},
    {" \r\n\t", std::nullopt, ParseIntErrc::Empty},
};

TEST(GoldenFile, ParsesTheExitCodeFileOrStopsWithTheParseErrorKind) {
    const TempDirectory golden = scratch();
    for (const ExitCodeRow& row : exit_code_rows) {
        SCOPED_TRACE(quoted_text(row.text));
        // The same file name is reused and overwritten by each row.
        write(golden.path() / "case.exitcode", row.text);
        std::optional<std::int32_t> value;
        std::uint_least32_t line = 0;
        // The line is taken inside the lambda, just before the call, so the failure's location can
        // be checked to be the caller's line rather than one inside read_exit_code_file; putting a
        // line between the two would break the location check.
        auto failure = failure_of([&] {
            line = SourceLocation::current().line() + 1;  // the next line
            value = read_exit_code_file(golden.path() / "case.exitcode");
        });
        if (row.expected) {
            EXPECT_FALSE(failure) << failure->message();
            EXPECT_EQ(value, row.expected);
        } else {
            ASSERT_TRUE(failure);
            // A parse failure reads as the setup-failure sentence, a colon, then the rendered
            // error of the parse kind.
            EXPECT_EQ(failure->message(),
                      std::string(setup_failure_sentence) + ": " + render_error(make_error_code(row.error)));
            EXPECT_EQ(failure->location().line(), line);
        }
    }
}

TEST(GoldenFile, AnUnreadableFileStopsWithThePlainFormNamingPathAndError) {
    // Builds the "message (os error N)" form from the platform's error text and number, so the
    // expected message matches on each platform.
    const auto os_text = [](const testing::SystemError& error) {
        return error.message + " (os error " + std::to_string(error.code) + ")";
    };
    const std::string not_found = os_text(testing::missing_file_error());
    const TempDirectory golden = scratch();
    const fs::path missing = golden.path() / "nothing_here.exitcode";
    auto failure = failure_of([&] { read_exit_code_file(missing); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "Failed to read " + missing.string() + ": " + not_found);

    failure = failure_of([&] { read_golden_file(golden.path() / "nothing_here.stdout"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(),
              "Failed to read " + (golden.path() / "nothing_here.stdout").string() + ": " + not_found);

    // A directory named like an exit-code file exists, but reading it fails with the platform's
    // error for reading a directory.
    fs::create_directories(golden.path() / "dir.exitcode");
    failure = failure_of([&] { read_exit_code_file(golden.path() / "dir.exitcode"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "Failed to read " + (golden.path() / "dir.exitcode").string() + ": " +
                                      os_text(testing::directory_read_error()));
}

TEST(GoldenFile, AnExitCodeFileThatIsNotUtf8IsAReadFailure) {
    const TempDirectory golden = scratch();
    // The 0xff byte can never occur in UTF-8, so the file fails at the read with the plain read
    // form, before any parsing.
    write(golden.path() / "bad.exitcode", "1\xff\n");
    auto failure = failure_of([&] { read_exit_code_file(golden.path() / "bad.exitcode"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(),
              "Failed to read " + (golden.path() / "bad.exitcode").string() + ": stream did not contain valid UTF-8");
}

TEST(GoldenFile, OtherFilesAreBytesUnchanged) {
    const TempDirectory golden = scratch();
    // The last text has an explicit length of 3 because it holds a zero byte, which would end a C
    // string early.
    const std::string texts[] = {"", "line\r\n", "no newline", std::string("\xff\x00\x01", 3)};
    for (const std::string& text : texts) {
        write(golden.path() / "out.stdout", text);
        EXPECT_EQ(read_golden_file(golden.path() / "out.stdout"), to_bytes(text));
    }
}

// The golden checks of a suite with its own prefix, in bless mode, with the diff or neither,
// against a scratch golden directory below a scratch project root.
class GoldenCheck : public ::testing::Test {
protected:
    // root_ is declared before suite_, so it is built first and setup can use its path; swapping
    // the two fields would hand setup an unbuilt directory. The golden directory is created here
    // because bless writes into a missing directory fail.
    GoldenCheck() : root_(scratch()), suite_(setup(root_.path())) { fs::create_directories(root_.path() / "golden"); }
    // display_root is the scratch root, so golden files are shown as "golden/<name>".
    static GoldenSetup setup(const fs::path& root) {
        GoldenSetup golden;
        golden.settings_prefix = "SORT_SUITE_";
        golden.directory = root / "golden";
        golden.display_root = root;
        return golden;
    }
    // Installs settings directly and bypasses the prefixed setting lookup that prepare reads.
    void use(bool bless, bool diff) {
        GoldenSettings settings;
        settings.bless = bless;
        settings.diff = diff;
        suite_.install(settings);
    }
    fs::path file(std::string_view name) const { return root_.path() / "golden" / name; }

    // The exit code check of golden name "case" against `actual`; its failure, if any.
    std::optional<CaseFailure> check_exit_code(std::int32_t actual) {
        return failure_of([&] { check_eq(actual, suite_.read_exit_code("case"), "exit code mismatch for case"); });
    }
    // The exit code travels with the bytes as RunBytes, so bless mode can refuse output from a run
    // that did not end on its own.
    std::optional<CaseFailure> check_stdout(std::int32_t exit_code, std::string_view actual) {
        return failure_of([&] { check_eq(RunBytes{to_bytes(actual), exit_code}, suite_.read_stdout("case")); });
    }

    TempDirectory root_;
    GoldenSuite suite_;
};

// One bless case: the golden files present before the run, as text or absent, and what the run
// produced.
struct BlessRow {
    const char* why;
    std::optional<std::string> exit_code_file;  // absent: no file
    std::optional<std::string> stdout_file;
    std::int32_t exit_code;
    std::string stdout_bytes;
};

// The last row's 70000 is above 255, so the exit-code file must hold the full integer and not a
// single byte.
const BlessRow bless_rows[] = {
    {"a changed exit code and output", "0\n", "ID\n", 3, "ID\r\nmore\n"},
    {"missing files", std::nullopt, std::nullopt, 0, "out"},
    {"a missing stdout file and no output at all", "1\n", std::nullopt, 0, ""},
    {"an exit code past 255, as Windows has them", "0\n", "x", 70000, "x\xff"},
};

TEST_F(GoldenCheck, BlessModeWritesWhatTheProgramDidInTheFormatTheReadersReadBack) {
    for (const BlessRow& row : bless_rows) {
        SCOPED_TRACE(row.why);
        // fs::remove returns false without an error when the file is absent, so rows that start
        // with no files need no check first.
        fs::remove(file("case.exitcode"));
        fs::remove(file("case.stdout"));
        if (row.exit_code_file) write(file("case.exitcode"), *row.exit_code_file);
        if (row.stdout_file) write(file("case.stdout"), *row.stdout_file);
        use(true, false);

        const auto exit_failure = check_exit_code(row.exit_code);
        EXPECT_FALSE(exit_failure) << exit_failure->message();
        const auto stdout_failure = check_stdout(row.exit_code, row.stdout_bytes);
        EXPECT_FALSE(stdout_failure) << stdout_failure->message();

        // Reading the blessed files back through the normal readers proves that bless writes the
        // format they parse.
        EXPECT_EQ(read_exit_code_file(file("case.exitcode")), row.exit_code);
        EXPECT_EQ(read_golden_file(file("case.stdout")), to_bytes(row.stdout_bytes));
        // Both files were rewritten, listed in the order the checks ran: exit code first, then
        // standard output.
        EXPECT_EQ(suite_.take_blessed_files(), (std::vector<fs::path>{file("case.exitcode"), file("case.stdout")}));
        // Without bless mode the same run now passes.
        use(false, false);
        EXPECT_FALSE(check_exit_code(row.exit_code));
        EXPECT_FALSE(check_stdout(row.exit_code, row.stdout_bytes));
    }
}

TEST_F(GoldenCheck, AnUnchangedValueNeverRewritesItsFile) {
    write(file("case.exitcode"), " 4\r\n");
    write(file("case.stdout"), "same\n");
    // An hour back: a rewrite would leave the time of now. Read back, as the file system keeps it.
    fs::last_write_time(file("case.exitcode"), fs::file_time_type::clock::now() - std::chrono::hours(1));
    fs::last_write_time(file("case.stdout"), fs::file_time_type::clock::now() - std::chrono::hours(1));
    // The times are read back rather than compared with the value set, because the file system may
    // round what it stores.
    const auto past_exit = fs::last_write_time(file("case.exitcode"));
    const auto past_stdout = fs::last_write_time(file("case.stdout"));
    use(true, false);

    EXPECT_FALSE(check_exit_code(4));
    EXPECT_FALSE(check_stdout(4, "same\n"));

    // The text " 4\r\n" survives with its spacing and CRLF: bless compares the parsed value, and
    // an equal value leaves the text alone.
    EXPECT_EQ(contents(file("case.exitcode")), " 4\r\n");
    EXPECT_EQ(fs::last_write_time(file("case.exitcode")), past_exit);
    EXPECT_EQ(fs::last_write_time(file("case.stdout")), past_stdout);
    EXPECT_TRUE(suite_.take_blessed_files().empty());
    // Exactly the two golden files remain, so no temporary or side file was left in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(file("")), fs::directory_iterator()), 2);
}

TEST_F(GoldenCheck, ARunThatDidNotEndOnItsOwnIsNeverBlessed) {
    const std::string equality_head = "assertion `left == right` failed";
    write(file("case.exitcode"), "0\n");
    write(file("case.stdout"), "golden\n");
    use(true, false);

    // No exit code (a POSIX signal), and Windows error statuses: Ctrl-C, a crash, the highest.
    for (const std::int32_t exit_code :
         {-1, static_cast<std::int32_t>(0xC000013Au), static_cast<std::int32_t>(0xC0000005u),
          static_cast<std::int32_t>(0xC0000000u)}) {
        SCOPED_TRACE(exit_code);
        // -1 and the statuses from 0xC0000000 up count as not ending on their own; the check then
        // fails as a plain mismatch instead of blessing.
        EXPECT_FALSE(ended_on_its_own(exit_code));
        auto failure = check_exit_code(exit_code);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message(), equality_head + ": exit code mismatch for case\n  left: " +
                                          std::to_string(exit_code) + "\n right: 0");
        // The output check fails as well; only its head is compared, because the rest holds byte
        // lists.
        failure = check_stdout(exit_code, "cut sho");
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message().substr(0, equality_head.size()), equality_head);
        EXPECT_EQ(contents(file("case.exitcode")), "0\n");
        EXPECT_EQ(contents(file("case.stdout")), "golden\n");
    }
    // Just below them an exit code is the program's own.
    EXPECT_TRUE(ended_on_its_own(static_cast<std::int32_t>(0xBFFFFFFFu)));
    EXPECT_FALSE(check_exit_code(static_cast<std::int32_t>(0xBFFFFFFFu)));
    EXPECT_EQ(contents(file("case.exitcode")), std::to_string(static_cast<std::int32_t>(0xBFFFFFFFu)) + "\n");
    EXPECT_EQ(suite_.take_blessed_files(), std::vector<fs::path>{file("case.exitcode")});

    // A missing file stays missing, and the failure names it as the reader would.
    fs::remove(file("case.exitcode"));
    // With the file gone, -1 fails on the read and no exit-code file is created for a run that did
    // not end on its own.
    const auto failure = check_exit_code(-1);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message().rfind("Failed to read " + utf8_of(file("case.exitcode")) + ": ", 0), 0u)
        << failure->message();
    EXPECT_FALSE(fs::exists(file("case.exitcode")));
    EXPECT_TRUE(suite_.take_blessed_files().empty());
}

TEST_F(GoldenCheck, WithoutBlessModeAMismatchFailsAndAMissingFileStopsTheRead) {
    write(file("case.exitcode"), "0\n");
    write(file("case.stdout"), "ID\n");
    use(false, false);
    auto failure = check_stdout(0, "ID\r\n");
    ASSERT_TRUE(failure);
    // The byte lists are the decimal bytes of "ID\r\n" (73, 68, 13, 10) and "ID\n"; the extra 13
    // is the mismatch.
    EXPECT_EQ(failure->message(), "assertion `left == right` failed\n  left: [73, 68, 13, 10]\n right: [73, 68, 10]");
    fs::remove(file("case.stdout"));
    failure = check_stdout(0, "ID\n");
    ASSERT_TRUE(failure);
    // rfind with position 0 is a prefix test: the read-failure form, then the path.
    EXPECT_EQ(failure->message().rfind("Failed to read " + utf8_of(file("case.stdout")) + ": ", 0), 0u)
        << failure->message();
    EXPECT_EQ(contents(file("case.exitcode")), "0\n");
    EXPECT_TRUE(suite_.take_blessed_files().empty());
}

// diff_by_default belongs to the setup, setting is the SORT_SUITE_DIFF value, and diff is whether
// a diff should follow.
struct DiffRow {
    bool diff_by_default;
    std::optional<std::string> setting;  // SORT_SUITE_DIFF; absent: unset
    bool diff;
};

constexpr const char* byte_lists = "assertion `left == right` failed\n  left: [73, 68, 13, 10]\n right: [73, 68, 10]";

TEST_F(GoldenCheck, TheDiffFollowsTheByteListsOfAMismatchAsTheSettingsSay) {
    write(file("case.stdout"), "ID\n");
    // Unset follows the default, "1" turns the diff on, and "0" turns it off; an empty value with
    // the default on leaves it on.
    const DiffRow rows[] = {
        {false, std::nullopt, false}, {false, "1", true}, {true, std::nullopt, true}, {true, "", true},
        {true, "0", false},
    };
    for (const DiffRow& row : rows) {
        SCOPED_TRACE(std::string(row.diff_by_default ? "on by default, " : "off by default, ") +
                     row.setting.value_or("unset"));
        GoldenSetup golden = setup(root_.path());
        golden.diff_by_default = row.diff_by_default;
        // A new suite is built per row, because diff_by_default is fixed in the setup and the
        // fixture's suite cannot change it.
        GoldenSuite suite(golden);
        std::map<std::string, std::string> values;
        if (row.setting) values["SORT_SUITE_DIFF"] = *row.setting;
        // prepare returns an Error whose empty message means success.
        ASSERT_EQ(suite.prepare(lookup_of(values)).message(), "");
        const auto failure = failure_of([&] { check_eq(RunBytes{to_bytes("ID\r\n"), 0}, suite.read_stdout("case")); });
        ASSERT_TRUE(failure);
        // Shown relative to the display root, with forward slashes.
        EXPECT_EQ(failure->message(),
                  row.diff
                      ? std::string(byte_lists) + "\n--- golden/case.stdout\n+++ actual\n@@ -1,1 +1,1 @@\n-ID\n+ID\\r"
                      : std::string(byte_lists));
    }
    // The exit code check has no diff.
    use(false, true);
    write(file("case.exitcode"), "0\n");
    const auto failure = check_exit_code(1);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(),
              "assertion `left == right` failed: exit code mismatch for case\n  left: 1\n right: 0");
}

TEST_F(GoldenCheck, AGoldenFileThatCannotBeWrittenStopsTheCase) {
    GoldenSettings settings;
    settings.bless = true;
    settings.golden_directory = root_.path() / "missing_directory";
    suite_.install(settings);
    // settings.golden_directory overrides the setup's directory, so bless tries to write into a
    // directory that does not exist; the case stops with the write form, and nothing counts as
    // blessed.
    const auto failure = failure_of([&] { check_eq(0, suite_.read_exit_code("case"), "exit code mismatch"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message().rfind(
                  "Failed to write " + utf8_of(root_.path() / "missing_directory" / "case.exitcode") + ": ", 0),
              0u)
        << failure->message();
    EXPECT_TRUE(suite_.take_blessed_files().empty());
}

// SORT_SUITE_GOLDEN_DIR points the readers and bless mode at a copy; the suite's own files stay.
TEST_F(GoldenCheck, AnotherGoldenDirectoryIsReadAndBlessedInstead) {
    const TempDirectory copy = scratch();
    write(file("case.stdout"), "own\n");
    write(copy.path() / "case.stdout", "copy\n");
    ASSERT_EQ(suite_.prepare(lookup_of({{"SORT_SUITE_GOLDEN_DIR", utf8_of(copy.path())}, {"GOLDEN_LIVE_BLESS", "1"}}))
                  .message(),
              "");
    // directory() reports the directory now in use, not the one from the setup.
    EXPECT_EQ(suite_.directory(), copy.path());
    EXPECT_FALSE(check_stdout(0, "copy\n"));
    EXPECT_TRUE(check_stdout(0, "new\n"));  // no bless mode: GOLDEN_LIVE_BLESS is another suite's

    // A second prepare replaces the earlier settings; SORT_SUITE_BLESS now turns bless mode on.
    ASSERT_EQ(suite_.prepare(lookup_of({{"SORT_SUITE_GOLDEN_DIR", utf8_of(copy.path())}, {"SORT_SUITE_BLESS", "1"}}))
                  .message(),
              "");
    EXPECT_FALSE(check_stdout(0, "new\n"));
    EXPECT_EQ(contents(copy.path() / "case.stdout"), "new\n");
    EXPECT_EQ(contents(file("case.stdout")), "own\n");
    const std::vector<fs::path> blessed = suite_.take_blessed_files();
    // Only the copy's file is listed, since only it was written.
    EXPECT_EQ(blessed, std::vector<fs::path>{copy.path() / "case.stdout"});
    // Outside the display root a file is shown whole.
    EXPECT_EQ(suite_.display_path(blessed.at(0)), utf8_of(copy.path() / "case.stdout"));
    EXPECT_EQ(suite_.display_path(file("case.stdout")), "golden/case.stdout");
}

// Any file of the golden directory, bytes compared and blessed alike.
TEST_F(GoldenCheck, ANamedFileIsCheckedAndBlessedLikeStandardOutput) {
    // No report.json exists yet; bless mode creates it from the run's bytes.
    use(true, false);
    const std::string report = "{\"sorted\": true}\n";
    EXPECT_FALSE(failure_of([&] { check_eq(RunBytes{to_bytes(report), 0}, suite_.read_golden("report.json")); }));
    EXPECT_EQ(contents(file("report.json")), report);
    use(false, false);
    EXPECT_FALSE(failure_of([&] { check_eq(RunBytes{to_bytes(report), 0}, suite_.read_golden("report.json")); }));
    // A different value now fails, so the blessed file is the one compared.
    EXPECT_TRUE(failure_of([&] { check_eq(RunBytes{to_bytes("{}"), 0}, suite_.read_golden("report.json")); }));
}

TEST_F(GoldenCheck, TheRunFormsReadTheExitCodeAndStandardOutputFilesOfAName) {
    write(file("sorted.exitcode"), "0\n");
    write(file("sorted.stdout"), "a\nb\n");
    use(false, false);
    CommandResult run;
    run.status = ExitStatus::exited(0);
    run.stdout_bytes = to_bytes("a\nb\n");
    // The run forms take the exit code and standard output straight from a CommandResult and read
    // "<name>.exitcode" and "<name>.stdout".
    EXPECT_FALSE(failure_of([&] { suite_.check_exit_code(run, "sorted"); }));
    EXPECT_FALSE(failure_of([&] { suite_.check_stdout(run, "sorted"); }));
    run.status = ExitStatus::exited(2);
    run.stdout_bytes = to_bytes("b\na\n");
    auto failure = failure_of([&] { suite_.check_exit_code(run, "sorted"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(),
              "assertion `left == right` failed: exit code mismatch for sorted\n  left: 2\n right: 0");
    failure = failure_of([&] { suite_.check_stdout(run, "sorted"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(),
              "assertion `left == right` failed\n  left: [98, 10, 97, 10]\n right: [97, 10, 98, 10]");
    // A run that did not exit has no exit code: the check names how it ended.
    run.status = ExitStatus::signalled(9);
    failure = failure_of([&] { suite_.check_exit_code(run, "sorted"); });
    ASSERT_TRUE(failure);
    // The left side names the signal and not a number; only its start is fixed, so text after the
    // signal number may vary.
    EXPECT_EQ(failure->message().rfind("assertion `left == right` failed: exit code mismatch for sorted\n"
                                       "  left: killed by signal 9",
                                       0),
              0u)
        << failure->message();
    EXPECT_TRUE(failure->message().ends_with("\n right: exited with 0")) << failure->message();
    // A run ended by a signal is never blessed.
    use(true, false);
    // In bless mode the output check of a run ended by a signal still fails, and the golden output
    // stays as it was.
    EXPECT_TRUE(failure_of([&] { suite_.check_stdout(run, "sorted"); }));
    EXPECT_EQ(contents(file("sorted.stdout")), "a\nb\n");
    run.status = ExitStatus::exited(2);
    // exited(2) ended on its own, so its output is blessed even though the exit code is not zero.
    EXPECT_FALSE(failure_of([&] { suite_.check_stdout(run, "sorted"); }));
    EXPECT_EQ(contents(file("sorted.stdout")), "b\na\n");
}

// Pending mode (SORT_SUITE_BLESS=pending): a mismatch or a missing file writes the value into
// `<file>.new`, or below SORT_SUITE_PENDING_DIR mirroring the path, and fails as without it; the
// original stays byte for byte. A later match removes the stale pending file; a run that did not
// end on its own writes none, and a pending file that is a link is left alone.
TEST_F(GoldenCheck, PendingModeWritesNewFilesAndLeavesTheOriginals) {
    const fs::path pending = root_.path() / "pending";
    struct Row {
        const char* where;
        std::map<std::string, std::string> settings;
        fs::path base;
    };
    // Without SORT_SUITE_PENDING_DIR the ".new" files sit beside the golden files; with it they go
    // under that directory at the same relative path.
    const Row rows[] = {
        {"beside", {{"SORT_SUITE_BLESS", "pending"}}, root_.path() / "golden"},
        {"pending directory", {{"SORT_SUITE_BLESS", "pending"}, {"SORT_SUITE_PENDING_DIR", pending.string()}}, pending},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        write(file("case.exitcode"), "0\n");
        fs::remove(file("case.stdout"));
        ASSERT_EQ(suite_.prepare(lookup_of(row.settings)).message(), "");
        // Pending is a mode of its own: it turns bless off rather than combining with it.
        EXPECT_TRUE(suite_.settings().pending);
        EXPECT_FALSE(suite_.settings().bless);

        ::testing::internal::CaptureStderr();
        const auto exit_failure = check_exit_code(3);
        const auto stdout_failure = check_stdout(3, "new\n");
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(exit_failure);
        EXPECT_EQ(exit_failure->message(),
                  "assertion `left == right` failed: exit code mismatch for case\n  left: 3\n right: 0");
        ASSERT_TRUE(stdout_failure);
        // The missing output file still fails as a read failure, yet its pending file is written
        // below.
        EXPECT_EQ(stdout_failure->message().rfind("Failed to read ", 0), 0u) << stdout_failure->message();
        // Pending paths are shown relative to the display root, like blessed ones.
        const std::string shown = row.base == pending ? "pending/" : "golden/";
        EXPECT_EQ(err, "pending " + shown + "case.exitcode.new\npending " + shown + "case.stdout.new\n");
        EXPECT_EQ(contents(row.base / "case.exitcode.new"), "3\n");
        EXPECT_EQ(contents(row.base / "case.stdout.new"), "new\n");
        EXPECT_EQ(contents(file("case.exitcode")), "0\n");
        EXPECT_FALSE(fs::exists(file("case.stdout")));
        EXPECT_TRUE(suite_.take_blessed_files().empty());

        // Ended by a signal: nothing pending is written, and the stale file stays.
        EXPECT_TRUE(check_exit_code(-1));
        EXPECT_EQ(contents(row.base / "case.exitcode.new"), "3\n");
        // A match removes the stale pending file.
        EXPECT_FALSE(check_exit_code(0));
        EXPECT_FALSE(fs::exists(row.base / "case.exitcode.new"));
        // A pending file that is a link is never written through (where links can be made: Wine
        // makes none).
        write(root_.path() / "outside", "kept\n");
        // The error_code overload keeps a platform that cannot make links from throwing; that row
        // then skips the link part.
        std::error_code link_error;
        fs::create_symlink(root_.path() / "outside", row.base / "case.exitcode.new", link_error);
        if (link_error) continue;
        const auto through_link = check_exit_code(4);
        ASSERT_TRUE(through_link);
        // The failure names the link as not a regular file, and the target outside keeps its
        // bytes.
        EXPECT_NE(through_link->message().find("is not a regular file"), std::string::npos) << through_link->message();
        EXPECT_EQ(contents(root_.path() / "outside"), "kept\n");
        EXPECT_TRUE(fs::is_symlink(row.base / "case.exitcode.new"));
        // The link is removed so that no link is left behind after the row.
        fs::remove(row.base / "case.exitcode.new");
    }
    // Bless mode writes the file and removes its stale pending file.
    write(file("case.exitcode.new"), "6\n");
    use(true, false);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(check_exit_code(6));
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(contents(file("case.exitcode")), "6\n");
    EXPECT_FALSE(fs::exists(file("case.exitcode.new")));
}

// The hooks: an invalid setting stops the run before the suite's own preparation; each blessed
// file is named, relative to the display root, as soon as it is in place, and not again at the end.
TEST_F(GoldenCheck, TheHooksReadTheSettingsFirstAndNameEachBlessedFileAsItIsWritten) {
    std::vector<std::string> log;
    SuiteHooks own;
    own.settings_prefix = "SORT_SUITE_";
    own.prepare = [&](const settings::Lookup&) {
        log.push_back("own prepare");
        return Error::success();
    };
    own.finished = [&] {
        log.push_back("own finished");
        std::fputs("own finished\n", stderr);
    };
    // hooks() wraps the suite's own hooks around the ones given and keeps their settings prefix.
    const SuiteHooks hooks = suite_.hooks(own);
    EXPECT_EQ(hooks.settings_prefix, "SORT_SUITE_");

    // An invalid value is rejected before the given prepare runs, so the log stays empty.
    EXPECT_EQ(hooks.prepare(lookup_of({{"SORT_SUITE_BLESS", "yes"}})).message(),
              "the setting SORT_SUITE_BLESS is \"yes\", but it should be 0 or 1");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(hooks.prepare(lookup_of({{"SORT_SUITE_BLESS", "1"}})).message(), "");
    EXPECT_EQ(log, std::vector<std::string>{"own prepare"});
    EXPECT_TRUE(suite_.settings().bless);

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(failure_of([&] { check_eq(RunBytes{to_bytes("b"), 0}, suite_.read_golden("b.txt")); }));
    // The blessed file is reported as soon as it is written, not at finish.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "blessed golden/b.txt\n");
    EXPECT_EQ(contents(file("b.txt")), "b");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(failure_of([&] { check_eq(RunBytes{to_bytes("a"), 0}, suite_.read_golden("a.txt")); }));
    hooks.finished();
    // finished reports nothing for b.txt again; its only line is a.txt, printed at once before the
    // given finished hook runs.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "blessed golden/a.txt\nown finished\n");
    EXPECT_EQ(log, (std::vector<std::string>{"own prepare", "own finished"}));
    // Each file is listed once.
    ::testing::internal::CaptureStderr();
    // After finished, a further report prints nothing.
    suite_.report_blessed_files();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace harness
