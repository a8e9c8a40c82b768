// POSIX (Linux): a temporary directory with a mount inside is removed without entering the mount,
// and its owner names the mount on standard error, in its own words; a later run removes the
// directories of a killed owner, and only those.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "harness/setting_value.h"
#include "harness/temp_directory.h"
#include "unittests/platform/test_environment.h"

namespace harness {
namespace {

namespace fs = std::filesystem;

enum ChildFault { no_namespace = 10, mount_failed };

// In a mount namespace of its own: `directory` with a tmpfs mounted in it, let go by its owner
// with standard error going to `report`.
int release_with_a_mount(const fs::path& directory, const char* description, const fs::path& report) {
    if (::unshare(CLONE_NEWNS) != 0) return no_namespace;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return no_namespace;
    const fs::path point = directory / "mnt";
    fs::create_directories(point);
    if (::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=1m") != 0) return mount_failed;
    if (std::freopen(report.c_str(), "w", stderr) == nullptr) return mount_failed;
    if (description == nullptr) {
        const TempDirectory released(directory);
    } else {
        const TempDirectory released(directory, description);
    }
    std::fflush(stderr);
    ::umount2(point.c_str(), MNT_DETACH);
    remove_tree(directory);
    return 0;
}

struct WordingRow {
    const char* description;  // none: the default
    const char* said;
};

constexpr WordingRow wording_rows[] = {
    {nullptr, "a temporary directory"},
    {"a case's home", "a case's home"},
};

TEST(TempDirectory, NamesAMountItLeftInPlaceInItsOwnWords) {
    for (const WordingRow& row : wording_rows) {
        SCOPED_TRACE(row.said);
        const TempDirectory scratch = TempDirectory::create("golden_test.").value();
        const fs::path directory = scratch.path() / "owned";
        const fs::path report = scratch.path() / "stderr";
        fs::create_directories(directory);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) ::_exit(release_with_a_mount(directory, row.description, report));
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        if (WEXITSTATUS(status) == no_namespace || WEXITSTATUS(status) == mount_failed) {
            GTEST_SKIP() << "this process may not make a mount namespace of its own and mount in it";
        }
        ASSERT_EQ(WEXITSTATUS(status), 0);
        std::ifstream in(report);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
                  "warning: left " + quoted_path(directory / "mnt") + " in place: " + row.said +
                      " is removed without entering a file system mounted in it\n");
    }
}

// A child that makes a directory with something in it in the temporary directory, writes its path
// to `report` and then sleeps until it is killed.
pid_t start_owner(const fs::path& report) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    auto made = TempDirectory::create("golden_test.");
    if (!made || made->make_directories("inside") || made->write_file("inside/file", "x")) ::_exit(1);
    std::ofstream(report) << made->path().string();
    while (true) ::pause();
}

fs::path reported_path(const fs::path& report) {
    for (int attempt = 0; attempt < 3000; ++attempt) {
        std::ifstream in(report);
        std::string text(std::istreambuf_iterator<char>(in), {});
        if (!text.empty() && fs::exists(text)) return text;
        ::usleep(10'000);
    }
    return {};
}

// A directory whose maker was killed is removed by the next run, with whatever its maker left in
// it; one whose maker lives, or a look-alike that is a link or has no maker's id, stays.
TEST(TempDirectory, ALaterRunRemovesTheDirectoryOfAKilledOwnerButNotALiveOnesOrLookAlikes) {
    const TempDirectory scratch = TempDirectory::create("golden_test.").value();
    const fs::path temp = scratch.path() / "temp";
    fs::create_directories(temp);
    fs::create_directories(scratch.path() / "target");
    const fs::path target_file = scratch.path() / "target" / "keep";
    std::ofstream(target_file) << "keep";
    // Look-alikes: no process id, and a link named like a directory of a process that is gone.
    fs::create_directories(temp / "golden_test.abcdef");
    fs::create_directory_symlink(scratch.path() / "target", temp / "golden_test.999999999-abcdef");
    testing::set_environment_variable("TMPDIR", temp.string());

    const pid_t killed = start_owner(scratch.path() / "killed");
    const pid_t living = start_owner(scratch.path() / "living");
    const fs::path killed_home = reported_path(scratch.path() / "killed");
    const fs::path living_home = reported_path(scratch.path() / "living");
    ::kill(killed, SIGKILL);
    int status = 0;
    ::waitpid(killed, &status, 0);

    const StaleRemoval removal = remove_stale_temp_directories();
    ::kill(living, SIGKILL);
    ::waitpid(living, &status, 0);
    testing::set_environment_variable("TMPDIR", std::nullopt);

    ASSERT_FALSE(killed_home.empty());
    ASSERT_FALSE(living_home.empty());
    EXPECT_EQ(removal.removed, 1u);
    EXPECT_EQ(removal.temp, temp);
    EXPECT_FALSE(fs::exists(killed_home));
    EXPECT_TRUE(fs::exists(living_home / "inside" / "file"));
    EXPECT_TRUE(fs::exists(temp / "golden_test.abcdef"));
    EXPECT_TRUE(fs::is_symlink(temp / "golden_test.999999999-abcdef"));
    EXPECT_TRUE(fs::exists(target_file));
}

// A lock held by a live owner keeps its directory, even where the process id in its name is
// gone (an owner in another process namespace that shares the temporary directory).
TEST(TempDirectory, ALaterRunLeavesADirectoryWhoseLockIsHeld) {
    const TempDirectory scratch = TempDirectory::create("golden_test.").value();
    testing::set_environment_variable("TMPDIR", scratch.path().string());
    TempDirectoryResult made = create_private_temp_directory("golden_test.");
    ASSERT_FALSE(made.error);
    // The same directory under a name whose process is gone, still locked by `made`.
    const fs::path renamed = scratch.path() / "golden_test.999999999-abcdef";
    fs::rename(made.path, renamed);
    const StaleRemoval held = remove_stale_temp_directories();
    made.lock = DirectoryLock();
    const StaleRemoval released = remove_stale_temp_directories();
    testing::set_environment_variable("TMPDIR", std::nullopt);
    EXPECT_EQ(held.removed, 0u);
    EXPECT_EQ(released.removed, 1u);
    EXPECT_FALSE(fs::exists(renamed));
}

}  // namespace
}  // namespace harness
