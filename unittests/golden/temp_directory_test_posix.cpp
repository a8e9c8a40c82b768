// POSIX (Linux): a temporary directory with a mount inside is removed without entering the mount,
// and its owner names the mount on standard error, in its own words.
#include <sched.h>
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

}  // namespace
}  // namespace harness
