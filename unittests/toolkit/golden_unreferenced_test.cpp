// The unreferenced check of a GoldenSuite (SORT_SUITE_UNREFERENCED): after a run of every case it
// names the files of the golden directory that no case read (those of a removed case, a stale
// pending file), and in delete mode removes exactly those, never a link nor what it leads to.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/golden.h"
#include "harness/temp_directory.h"
#include "unittests/toolkit/golden_test_support.h"

namespace harness {
namespace {

namespace fs = std::filesystem;
using testing::lookup_of;

void write(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::optional<std::string> contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The entries below `directory` that are not directories, '/'-separated and sorted.
std::vector<std::string> tree(const fs::path& directory) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (!entry.is_directory() || entry.is_symlink()) {
            files.push_back(entry.path().lexically_relative(directory).generic_string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

class GoldenUnreferenced : public ::testing::Test {
protected:
    GoldenUnreferenced() : root_(TempDirectory::create("golden_test.").value()), suite_(setup(root_.path())) {
        // The golden files of the live case "sorted", one below a directory, and what a removed
        // case and an old pending run left.
        write(golden("sorted.stdout"), "a\nb\n");
        write(golden("sorted.exitcode"), "0\n");
        write(golden("nested/table.txt"), "t\n");
        write(golden("removed.stdout"), "old\n");
        write(golden("sorted.stdout.new"), "b\na\n");
    }
    static GoldenSetup setup(const fs::path& root) {
        GoldenSetup golden;
        golden.settings_prefix = "SORT_SUITE_";
        golden.directory = root / "golden";
        golden.display_root = root;
        return golden;
    }
    fs::path golden(std::string_view name) const { return root_.path() / "golden" / name; }

    // Prepares the suite with `mode` as SORT_SUITE_UNREFERENCED, reads what the case "sorted"
    // reads, and audits as at the end of a run: its verdict and what it wrote on standard error.
    std::pair<bool, std::string> audit(const std::string& mode, bool every_case_ran = true, bool passed = true) {
        EXPECT_FALSE(suite_.prepare(lookup_of({{"SORT_SUITE_UNREFERENCED", mode}})));
        (void)suite_.read_stdout("sorted");
        (void)suite_.read_exit_code("sorted");
        (void)suite_.read_golden("nested/table.txt");
        ::testing::internal::CaptureStderr();
        const SuiteHooks hooks = suite_.hooks();
        const bool verdict = hooks.audit(every_case_ran, passed);
        return {verdict, ::testing::internal::GetCapturedStderr()};
    }

    TempDirectory root_;
    GoldenSuite suite_;
};

TEST_F(GoldenUnreferenced, ListsTheFilesNoCaseReadAndFails) {
    const std::vector<std::string> before = tree(root_.path() / "golden");
    const auto [verdict, err] = audit("list");
    EXPECT_FALSE(verdict);
    EXPECT_EQ(err, "unreferenced golden/removed.stdout\nunreferenced golden/sorted.stdout.new\n");
    EXPECT_EQ(tree(root_.path() / "golden"), before);
}

TEST_F(GoldenUnreferenced, DeleteRemovesExactlyThoseAndNoLink) {
    write(root_.path() / "outside.txt", "keep\n");
    std::error_code link_error;
    fs::create_symlink(root_.path() / "outside.txt", golden("link.stdout"), link_error);
    if (link_error) GTEST_SKIP() << "this system makes no symbolic link here: " << link_error.message();
    const auto [verdict, err] = audit("delete");
    EXPECT_FALSE(verdict);  // the link is left
    EXPECT_EQ(err,
              "unreferenced golden/link.stdout (not removed: it is not a regular file)\n"
              "removed golden/removed.stdout\nremoved golden/sorted.stdout.new\n");
    EXPECT_EQ(tree(root_.path() / "golden"),
              (std::vector<std::string>{"link.stdout", "nested/table.txt", "sorted.exitcode", "sorted.stdout"}));
    EXPECT_EQ(contents(root_.path() / "outside.txt"), "keep\n");
    fs::remove(golden("link.stdout"));
    const auto [again, quiet] = audit("delete");
    EXPECT_TRUE(again);
    EXPECT_EQ(quiet, "");
}

// A failed case may have stopped before it read its golden files: delete mode lists and keeps them.
TEST_F(GoldenUnreferenced, DeleteModeRemovesNothingAfterAFailedCase) {
    const std::vector<std::string> before = tree(root_.path() / "golden");
    const auto [verdict, err] = audit("delete", true, false);
    EXPECT_FALSE(verdict);
    EXPECT_EQ(err,
              "note: no unreferenced file is removed after a run in which a case failed\n"
              "unreferenced golden/removed.stdout\nunreferenced golden/sorted.stdout.new\n");
    EXPECT_EQ(tree(root_.path() / "golden"), before);
}

TEST_F(GoldenUnreferenced, APartialRunOrNoSettingJudgesNothing) {
    const std::vector<std::string> before = tree(root_.path() / "golden");
    const auto [partial, note] = audit("delete", false);
    EXPECT_TRUE(partial);
    EXPECT_EQ(note,
              "note: unreferenced files are not judged: this run did not run every case (a filter, --skip, a "
              "shard or an ignored case left some out)\n");
    const auto [off, nothing] = audit("");
    EXPECT_TRUE(off);
    EXPECT_EQ(nothing, "");
    EXPECT_EQ(tree(root_.path() / "golden"), before);
}

TEST_F(GoldenUnreferenced, PendingFilesWrittenByTheRunAreItsOwn) {
    ASSERT_FALSE(suite_.prepare(lookup_of({{"SORT_SUITE_UNREFERENCED", "list"}, {"SORT_SUITE_BLESS", "pending"}})));
    fs::remove(golden("removed.stdout"));
    (void)suite_.read_exit_code("sorted");
    (void)suite_.read_golden("nested/table.txt");
    const auto failure = testing::failure_of([&] {
        check_eq(RunBytes{to_bytes("c\n"), 0}, suite_.read_stdout("sorted"));
    });
    EXPECT_TRUE(failure);
    ::testing::internal::CaptureStderr();
    const bool verdict = suite_.hooks().audit(true, true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(verdict);
    EXPECT_EQ(contents(golden("sorted.stdout.new")), "c\n");
}

TEST_F(GoldenUnreferenced, AnUnknownModeIsAnInvalidSetting) {
    const Error error = suite_.prepare(lookup_of({{"SORT_SUITE_UNREFERENCED", "yes"}}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error.message(), "the setting SORT_SUITE_UNREFERENCED is \"yes\", but it should be list or delete");
}

}  // namespace
}  // namespace harness
