/*
 * Tests of where golden files live and how the suite shows and reads them. They cover
 * golden_directory, display_path and the readers of a name's .exitcode and .stdout files. The
 * GoldenCheck fixture installs SuiteSettings with bless and diff flags over a scratch golden
 * directory. It then drives check_eq against the readers to show what gets blessed (rewritten and
 * listed by take_blessed_files) and how a mismatch is reported with a diff.
 */
#include "tests/golden_live/golden_expectation.h"

#include <fstream>
#include <iterator>
#include <optional>

#include <gtest/gtest.h>

#include "harness/checks.h"
#include "harness/file_io.h"
#include "tests/golden_live/suite_settings.h"
#include "unittests/suite/suite_test_support.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;
using testing::failure_of;
using testing::ScratchDir;

// Binary mode keeps "\r\n" as written, so the readers see the bytes exactly.
void write(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// nullopt when the file cannot be opened, which tells a missing file from an empty one.
std::optional<std::string> contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(GoldenExpectation, TheGoldenDirectoryLiesUnderTheProjectRoot) {
    fs::path directory = golden_directory();
    EXPECT_EQ(directory.filename(), "live");
    EXPECT_EQ(directory.parent_path().filename(), "golden");
    // The grandparent of golden/live must be the directory holding golden_live.cpp.
    EXPECT_TRUE(fs::exists(directory.parent_path().parent_path() / "golden_live.cpp"));
}

TEST(GoldenExpectation, PathsUnderTheProjectRootAreShownRelativeToIt) {
    EXPECT_EQ(display_path(golden_directory() / "list_empty.stdout"), "tests/golden/live/list_empty.stdout");
    ScratchDir elsewhere;
    // A path outside the project root is shown whole, as its UTF-8 text.
    EXPECT_EQ(display_path(elsewhere.path() / "x.stdout"), harness::utf8_of(elsewhere.path() / "x.stdout"));
}

TEST(GoldenExpectation, TheDirectoryReadersReadTheFilesOfAGoldenName) {
    ScratchDir golden;
    write(golden.path() / "case.exitcode", " 7\r\n");
    write(golden.path() / "case.stdout", "ID\r\n");
    // The exit-code reader accepts " 7\r\n" as 7, while the stdout reader keeps the "\r".
    EXPECT_EQ(read_golden_exit_code(golden.path(), "case"), 7);
    EXPECT_EQ(read_golden_stdout(golden.path(), "case"), harness::to_bytes("ID\r\n"));
    const auto failure = failure_of([&] { read_golden_stdout(golden.path(), "other"); });
    ASSERT_TRUE(failure);
    // rfind at position 0 checks for a prefix; the system's reason follows the ": ".
    EXPECT_EQ(failure->message().rfind("Failed to read " + harness::utf8_of(golden.path() / "other.stdout") + ": ", 0),
              0u);
}

// The suite's golden checks with its settings installed, against a scratch golden directory.
class GoldenCheck : public ::testing::Test {
protected:
    void use(bool bless, bool diff) {
        SuiteSettings settings;
        settings.bless = bless;
        settings.diff = diff;
        settings.golden_directory = golden_.path();
        // The previous settings object is destroyed before the next is built, so two are never
        // installed at once.
        installed_.reset();
        installed_.emplace(settings);
    }
    fs::path file(std::string_view name) const { return golden_.path() / name; }

    ScratchDir golden_;
    std::optional<testing::InstalledSuiteSettings> installed_;
};

// A tool run's exit code and standard output: blessed when the tool ended on its own, never after
// a signal; the diff below a mismatch under GOLDEN_LIVE_DIFF.
TEST_F(GoldenCheck, TheChecksOfAToolRunBlessOnlyWhatTheToolItselfAnswered) {
    write(file("case.exitcode"), "0\n");
    write(file("case.stdout"), "ID\n");
    use(true, false);
    // -1 is how a run ended by a signal reports its exit code. Even with bless on, it fails and
    // writes nothing.
    EXPECT_TRUE(failure_of([&] { check_eq(-1, read_golden_exit_code("case"), "exit code mismatch for case"); }));
    EXPECT_TRUE(failure_of([&] { check_eq(RunOutput(-1, harness::to_bytes("cut"), {}), read_golden_stdout("case")); }));
    // Both files are untouched and nothing is listed as blessed after the signalled run.
    EXPECT_EQ(contents(file("case.stdout")), "ID\n");
    EXPECT_TRUE(take_blessed_files().empty());

    // With bless on, a different exit code from a tool that ended on its own passes and overwrites
    // the golden file.
    EXPECT_FALSE(failure_of([&] { check_eq(2, read_golden_exit_code("case"), "exit code mismatch for case"); }));
    EXPECT_FALSE(
        failure_of([&] { check_eq(RunOutput(2, harness::to_bytes("new\n"), {}), read_golden_stdout("case")); }));
    EXPECT_EQ(contents(file("case.exitcode")), "2\n");
    EXPECT_EQ(contents(file("case.stdout")), "new\n");
    // The blessed files come back in the order they were written.
    EXPECT_EQ(take_blessed_files(), (std::vector<fs::path>{file("case.exitcode"), file("case.stdout")}));

    use(false, true);
    const auto failure =
        failure_of([&] { check_eq(RunOutput(0, harness::to_bytes("new\r\n"), {}), read_golden_stdout("case")); });
    ASSERT_TRUE(failure);
    // The message gives both sides as byte lists, then a unified diff against the golden file in
    // which the "\r" shows as "\r" escaped.
    EXPECT_EQ(failure->message(),
              "assertion `left == right` failed\n  left: [110, 101, 119, 13, 10]\n right: [110, 101, "
              "119, 10]\n--- " +
                  display_path(file("case.stdout")) + "\n+++ actual\n@@ -1,1 +1,1 @@\n-new\n+new\\r");
}

}  // namespace
}  // namespace golden_live
