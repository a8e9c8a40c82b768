// Replacing a whole file in one step, as bless mode rewrites a golden file: links kept, permissions
// kept, hard links refused when asked, stale temporary files of ended writers removed, the temporary name told to the watcher.
#include "harness/file_io.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/error.h"
#include "harness/temp_directory.h"
#include "platform/atomic_file.h"
#include "platform/system.h"
#include "unittests/platform/test_environment.h"

namespace harness {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TempDirectory scratch() { return TempDirectory::create("golden_test.").value(); }

std::optional<std::string> contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ReplaceFile, ReplacesOrCreatesTheFileAndLeavesNothingElse) {
    const TempDirectory directory = scratch();
    const fs::path file = directory.path() / "golden.stdout";
    ASSERT_FALSE(replace_file(file, "first\n"));
    EXPECT_EQ(contents(file), "first\n");
    ASSERT_FALSE(replace_file(file, std::string("se\0cond", 7)));
    EXPECT_EQ(contents(file), std::string("se\0cond", 7));
    ASSERT_FALSE(replace_file(file, ""));
    EXPECT_EQ(contents(file), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 1);
}

TEST(ReplaceFile, AFailedReplacementLeavesNoNewFileBehind) {
    const TempDirectory directory = scratch();
    // A directory in the file's place cannot be renamed over.
    fs::create_directories(directory.path() / "taken" / "inside");
    EXPECT_TRUE(replace_file(directory.path() / "taken", "x"));
    EXPECT_TRUE(fs::is_directory(directory.path() / "taken" / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(replace_file(directory.path() / "no_such_directory" / "x.stdout", "x"));
}

TEST(ReplaceFile, KeepsTheFilesPermissions) {
    if (!testing::posix_system()) GTEST_SKIP() << "permission bits are POSIX's";
    constexpr fs::perms modes[] = {fs::perms::owner_read | fs::perms::owner_write,
                                   fs::perms::owner_all | fs::perms::group_read, fs::perms::owner_read};
    for (const fs::perms mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        const TempDirectory directory = scratch();
        const fs::path file = directory.path() / "golden.stdout";
        write(file, "old\n");
        fs::permissions(file, mode);
        ASSERT_FALSE(replace_file(file, "new\n"));
        EXPECT_EQ(contents(file), "new\n");
        EXPECT_EQ(fs::status(file).permissions(), mode);
    }
}

// A project that shares golden files through links keeps its links: the file a link leads to is
// rewritten, through a chain of links and relative link texts too.
TEST(ReplaceFile, RewritesTheFileALinkLeadsToAndKeepsTheLink) {
    const TempDirectory directory = scratch();
    fs::create_directories(directory.path() / "shared");
    const fs::path shared = directory.path() / "shared/list.stdout";
    write(shared, "old\n");
    const fs::path first = directory.path() / "first.stdout";
    const fs::path second = directory.path() / "second.stdout";
    std::error_code error;
    fs::create_symlink("shared/list.stdout", first, error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    fs::create_symlink(first.filename(), second);

    ASSERT_FALSE(replace_file(second, "new\n"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(second)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(first)));
    EXPECT_EQ(fs::read_symlink(first), "shared/list.stdout");
    EXPECT_EQ(contents(shared), "new\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 3);
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path() / "shared"), fs::directory_iterator()), 1);
}

// A file of two names (hard links): a new file under one name would leave the other with the old
// bytes. Asked to, the replacement refuses and leaves both as they were; by default it does not.
TEST(ReplaceFile, RefusesAFileWithOtherNamesWhenAskedAndLeavesEveryName) {
    const TempDirectory directory = scratch();
    const fs::path file = directory.path() / "golden.stdout";
    const fs::path other = directory.path() / "other.stdout";
    write(file, "old\n");
    std::error_code error;
    fs::create_hard_link(file, other, error);
    if (error) GTEST_SKIP() << "no hard links here: " << error.message();

    EXPECT_EQ(replace_file(file, "new\n", ReplaceOptions{.refuse_hard_links = true}, nullptr),
              make_error_code(HarnessErrc::HardLinked));
    EXPECT_EQ(contents(file), "old\n");
    EXPECT_EQ(contents(other), "old\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 2);

    // A file of one name is replaced as ever.
    const fs::path single = directory.path() / "single.stdout";
    write(single, "old\n");
    EXPECT_FALSE(replace_file(single, "new\n", ReplaceOptions{.refuse_hard_links = true}, nullptr));
    EXPECT_EQ(contents(single), "new\n");

    ASSERT_FALSE(replace_file(file, "new\n"));
    EXPECT_EQ(contents(file), "new\n");
    EXPECT_EQ(contents(other), "old\n");
}

struct StaleRow {
    const char* why;
    std::string name;
    bool removed;
};

// A temporary file that a killed writer left is removed by the next replacement of the same file;
// one whose writer may still run, or another file's, is not.
TEST(ReplaceFile, RemovesTheTemporaryFilesOfWritersThatHaveEnded) {
    const std::string own = std::to_string(platform::current_process_id());
    const StaleRow rows[] = {
        {"a process that is gone", "golden.stdout.new-2147483646-0", true},
        {"a process that is gone, a later file", "golden.stdout.new-2147483646-17", true},
        {"this very process, which still runs", "golden.stdout.new-" + own + "-90", false},
        {"another file's", "other.stdout.new-2147483646-0", false},
        {"no process id", "golden.stdout.new-x-0", false},
    };
    for (const StaleRow& row : rows) {
        SCOPED_TRACE(row.why);
        const TempDirectory directory = scratch();
        write(directory.path() / row.name, "partial");
        ASSERT_FALSE(replace_file(directory.path() / "golden.stdout", "whole\n"));
        EXPECT_EQ(fs::exists(directory.path() / row.name), !row.removed);
        EXPECT_EQ(contents(directory.path() / "golden.stdout"), "whole\n");
    }
}

// The temporary file is told to the watcher (the interrupt's clean-up) for as long as it has a
// name.
class RecordingWatcher final : public TempFileWatcher {
public:
    std::error_code appear(const fs::path& temp, const std::function<std::error_code()>& step) override {
        std::error_code error = step();
        if (!error) named.push_back(temp);
        return error;
    }
    std::error_code disappear(const fs::path& temp, const std::function<std::error_code()>& step) override {
        std::error_code error = step();
        gone.push_back(temp);
        still_there.push_back(fs::exists(fs::symlink_status(temp)));
        return error;
    }
    std::vector<fs::path> named, gone;
    std::vector<bool> still_there;
};

TEST(ReplaceFile, TellsTheWatcherOfTheTemporaryNameWhileItExists) {
    const TempDirectory directory = scratch();
    const fs::path file = directory.path() / "golden.stdout";
    const std::string bytes(3 << 20, 'x');
    RecordingWatcher watcher;
    ASSERT_FALSE(replace_file_atomically(file, bytes, &watcher));
    ASSERT_EQ(watcher.named.size(), 1u);
    EXPECT_EQ(watcher.gone, watcher.named);
    EXPECT_EQ(watcher.still_there, std::vector<bool>{false});
    EXPECT_EQ(watcher.named[0].parent_path(), directory.path());
    EXPECT_EQ(watcher.named[0].filename().string().rfind("golden.stdout.new-", 0), 0u) << watcher.named[0];
    EXPECT_EQ(fs::file_size(file), bytes.size());
}

}  // namespace
}  // namespace harness
