// Runs the built suite against the fault double of the tool with bless mode and the line diff:
// blessing a copy of the golden directory, never the project's own files.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/file_io.h"
#include "unittests/suite/golden_live_run.h"
#include "unittests/suite/suite_test_support.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;
using Environment = std::vector<std::pair<std::string, std::string>>;

using testing::GoldenLiveResult;

// The filters are taken by value, so the caller's list never gains the trailing --exact.
GoldenLiveResult run_suite(std::vector<std::string> filters, Environment environment) {
    filters.push_back("--exact");
    return testing::run_golden_live(std::move(filters), std::move(environment));
}

// Binary read, so a blessed file is compared byte for byte. A missing file reads as empty.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file of a directory by name, with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& directory) {
    // Only the top level is listed. Comparing two such maps catches a file added, removed or
    // changed.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(directory)) {
        files[entry.path().filename().string()] = contents(entry.path());
    }
    return files;
}

// Built from the compile-time project root. No test writes here; the fixture's destructor checks
// that it stays unchanged.
const fs::path project_golden = fs::path(GL_PROJECT_ROOT) / "tests/golden/live";
// The backslash-n is two characters that the fault double turns into a newline. "changed\\n"
// passed in is stored as "changed" and a newline, as the expectations below show.
constexpr const char* d10_hint = "No online live agents. Pass --all to include offline.\\n";

// A copy of the project's golden directory, and the fault double printing a scripted answer.
class BlessRun : public ::testing::Test {
protected:
    // scratch_ is declared first, so it exists before golden_ is built from it. The project
    // snapshot is taken before the copy, and original_ after it, so the tests compare against the
    // copy.
    BlessRun() : golden_(scratch_.path() / "live"), project_original_(snapshot(project_golden)) {
        fs::copy(project_golden, golden_);
        original_ = snapshot(golden_);
    }
    // Only the copy is ever blessed.
    ~BlessRun() override { EXPECT_EQ(snapshot(project_golden), project_original_); }

    Environment tool(std::string stdout_text, std::string stderr_text, std::string exit_code) const {
        // The tests change entries by position: index 0 is the binary and index 1 the mode. The
        // order of this list matters.
        return {{"KRO_BINARY", GL_FAULT_KRO},
                {"FAULT_KRO_MODE", "scripted"},
                {"FAULT_KRO_STDOUT", std::move(stdout_text)},
                {"FAULT_KRO_STDERR", std::move(stderr_text)},
                {"FAULT_KRO_EXIT", std::move(exit_code)},
                {"GOLDEN_LIVE_GOLDEN_DIR", harness::utf8_of(golden_)}};
    }
    // Works on its own copy, so the same tool environment can be used with and without blessing.
    static Environment blessing(Environment environment) {
        environment.emplace_back("GOLDEN_LIVE_BLESS", "1");
        return environment;
    }
    // Every line gets a newline, the last one included, and the lines are then sorted. For
    // example, "b\na" becomes "a\nb\n". This makes output from cases running in parallel
    // comparable.
    static std::string sorted_lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
        std::sort(lines.begin(), lines.end());
        std::string joined;
        for (const std::string& line : lines) joined += line;
        return joined;
    }
    std::string blessed_line(std::string_view name) const {
        // The exact stderr line the suite must print for each file it writes into the copy.
        return "blessed " + harness::utf8_of(golden_ / name) + "\n";
    }

    testing::ScratchDir scratch_;
    fs::path golden_;
    std::map<std::string, std::string> project_original_;
    std::map<std::string, std::string> original_;
};

TEST_F(BlessRun, RewritesTheChangedFilesAndANormalRunThenPasses) {
    const Environment changed = tool("changed\\n", d10_hint, "3");
    const std::vector<std::string> cases = {"golden_list_empty", "golden_clear_psyche_none"};

    const GoldenLiveResult before = run_suite(cases, changed);
    // Before blessing, the changed output fails the run.
    EXPECT_EQ(before.exit_code, 101);

    const GoldenLiveResult bless = run_suite(cases, blessing(changed));
    EXPECT_EQ(bless.exit_code, 0) << bless.out;
    // Each file is named as it is written, so cases running side by side name theirs in any order.
    EXPECT_EQ(sorted_lines(bless.err), blessed_line("clear_psyche_none.exitcode") +
                                           blessed_line("list_empty.exitcode") + blessed_line("list_empty.stdout"));

    auto expected = original_;
    // Only these three files differ from the copy. Every other file must keep its original bytes.
    expected["clear_psyche_none.exitcode"] = "3\n";
    expected["list_empty.exitcode"] = "3\n";
    expected["list_empty.stdout"] = "changed\n";
    EXPECT_EQ(snapshot(golden_), expected);

    const GoldenLiveResult after = run_suite(cases, changed);
    // With the blessed files in place, the same tool output now passes and stderr stays empty.
    EXPECT_EQ(after.exit_code, 0) << after.out;
    EXPECT_EQ(after.err, "");

    // Nothing left to bless: no file is named, none changes.
    const GoldenLiveResult again = run_suite(cases, blessing(changed));
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(snapshot(golden_), expected);
}

TEST_F(BlessRun, ThePhraseChecksStillFailAndAMissingFileIsWritten) {
    // With its stdout file missing, the case has nothing to compare against, and blessing must
    // create the file.
    fs::remove(golden_ / "list_empty.stdout");
    const GoldenLiveResult run = run_suite({"golden_list_empty"}, blessing(tool("new\\n", "no hint here\\n", "0")));
    // Blessing does not satisfy the hint check on stderr, so the run still fails even though a
    // file was written.
    EXPECT_EQ(run.exit_code, 101);
    EXPECT_NE(run.out.find("list_empty stderr should contain the D-10 hint, got: no hint here"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, blessed_line("list_empty.stdout"));
    auto expected = original_;
    expected["list_empty.stdout"] = "new\n";
    EXPECT_EQ(snapshot(golden_), expected);
}

TEST_F(BlessRun, AToolThatCannotStartOrEndsBySignalIsNeverBlessed) {
    struct Row {
        const char* why;
        Environment environment;
    };
    Environment signal = tool("", "", "0");
    // Index 1 is FAULT_KRO_MODE. "signal" makes the double end by a signal instead of printing.
    signal[1].second = "signal";
    Environment missing = tool("", "", "0");
    // Index 0 is KRO_BINARY, pointed at a path that was never created.
    missing[0].second = harness::utf8_of(scratch_.path() / "no_such_tool");
    const Row rows[] = {{"ended by a signal", signal}, {"cannot be started", missing}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const GoldenLiveResult run =
            run_suite({"golden_list_empty", "golden_clear_psyche_none"}, blessing(row.environment));
        EXPECT_EQ(run.exit_code, 101);
        // Neither case names a file, and the copy keeps its original bytes.
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find("2 failed"), std::string::npos) << run.out;
        EXPECT_EQ(snapshot(golden_), original_);
    }
}

// A POSIX path is bytes: a golden directory whose name is not UTF-8 is still the one blessed.
TEST_F(BlessRun, AGoldenDirectoryNamedByBytesThatAreNotTextIsTheOneBlessed) {
    if (!harness::testing::posix_system()) GTEST_SKIP() << "a Windows path is UTF-16";
    // Byte 0xff can never appear in valid UTF-8, so this name cannot be turned into text without
    // change.
    const fs::path bytes_named = scratch_.path() / std::string("g\xff");
    fs::copy(project_golden, bytes_named);
    Environment environment = blessing(tool(std::string(1000, 'A'), d10_hint, "3"));
    for (auto& [name, value] : environment) {
        // On POSIX string() hands over the raw bytes, not a re-encoded form.
        if (name == "GOLDEN_LIVE_GOLDEN_DIR") value = bytes_named.string();  // the bytes, on POSIX
    }
    const GoldenLiveResult run = run_suite({"golden_list_empty"}, environment);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(contents(bytes_named / "list_empty.exitcode"), "3\n");
    EXPECT_EQ(contents(bytes_named / "list_empty.stdout"), std::string(1000, 'A'));
    // If the project's path appeared on stderr, the blessed file would have been named by another
    // directory.
    EXPECT_EQ(run.err.find("tests/golden/live"), std::string::npos) << run.err;
    // The ordinary copy is untouched: only the bytes-named directory was blessed.
    EXPECT_EQ(snapshot(golden_), original_);
}

TEST(LineDiffRun, AStdoutMismatchShowsTheDiffBelowTheByteListsOnlyWhenAskedFor) {
    // No stderr is scripted here. Only the stdout comparison is under test.
    Environment environment = {{"KRO_BINARY", GL_FAULT_KRO},
                               {"FAULT_KRO_MODE", "scripted"},
                               {"FAULT_KRO_STDOUT", "ID\\tSTATE\\r\\n"},
                               {"FAULT_KRO_EXIT", "0"}};
    const std::string golden = contents(project_golden / "list_empty.stdout");
    // Guards the fixture: the diff text below is written for exactly this golden line.
    ASSERT_EQ(golden, "ID\tSTATE\tPID\tSTARTED\n");
    // The path is shown relative to the project. Tab and carriage return are printed escaped, so
    // the differing whitespace is visible.
    const std::string diff =
        "\n--- tests/golden/live/list_empty.stdout\n+++ actual\n@@ -1,1 +1,1 @@\n"
        "-ID\\tSTATE\\tPID\\tSTARTED\n+ID\\tSTATE\\r\n";

    const GoldenLiveResult plain = run_suite({"golden_list_empty"}, environment);
    EXPECT_EQ(plain.exit_code, 101);
    // Without the variable, the byte list is followed directly by the note, with no diff between
    // them.
    EXPECT_NE(plain.out.find(" right: [73, 68, 9, 83, 84, 65, 84, 69, 9, 80, 73, 68, 9, 83, 84, 65, 82, 84, 69, 68, "
                             "10]\nnote: "),
              std::string::npos)
        << plain.out;

    environment.emplace_back("GOLDEN_LIVE_DIFF", "1");
    const GoldenLiveResult with_diff = run_suite({"golden_list_empty"}, environment);
    EXPECT_EQ(with_diff.exit_code, 101);
    // With GOLDEN_LIVE_DIFF set, the diff sits between the byte list and the note.
    EXPECT_NE(with_diff.out.find(" right: [73, 68, 9, 83, 84, 65, 84, 69, 9, 80, 73, 68, 9, 83, 84, 65, 82, 84, 69, "
                                 "68, 10]" +
                                 diff + "note: "),
              std::string::npos)
        << with_diff.out;
}

}  // namespace
}  // namespace golden_live
