// POSIX (Linux): what only the system's own file-system features show. A home with a mount inside
// is removed without entering the mount, and a replaced file is unnamed until it is whole.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "harness/temp_directory.h"
#include "platform/atomic_file.h"
#include "tests/golden_live/sandbox_home.h"
#include "unittests/suite/suite_test_support.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

enum class MountKind { Tmpfs, BindOfOutside, BindOfAFile };

struct MountRow {
    const char* why;
    MountKind kind;
};

constexpr MountRow mount_rows[] = {
    {"a tmpfs mounted inside the home", MountKind::Tmpfs},
    {"a directory outside bound into the home, on the home's own file system", MountKind::BindOfOutside},
    {"a file outside bound over a file of the home", MountKind::BindOfAFile},
};

// What a child in a mount namespace of its own saw; the mounts end with it.
enum ChildFault {
    no_namespace = 10,
    mount_failed,
    mount_entered,   // what was mounted lost its contents
    mount_not_left,  // the mount point is not what the removal reports
    rest_stayed,     // what lies beside the mount was not removed
};

int remove_home_with_a_mount(const fs::path& home, const fs::path& outside, MountKind kind) {
    if (::unshare(CLONE_NEWNS) != 0) return no_namespace;
    // Mounts made here stay in this namespace, and end with it.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return no_namespace;
    const fs::path point = home / "mnt";
    fs::create_directories(home / "plain/deeper");
    std::ofstream(home / "plain/deeper/file") << "goes";
    int made = -1;
    switch (kind) {
        case MountKind::Tmpfs:
            fs::create_directories(point);
            made = ::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=1m");
            std::ofstream(point / "on_tmpfs") << "stays";
            break;
        case MountKind::BindOfOutside:
            fs::create_directories(point);
            made = ::mount(outside.c_str(), point.c_str(), nullptr, MS_BIND, nullptr);
            break;
        case MountKind::BindOfAFile:
            std::ofstream(point) << "home's own";
            made = ::mount((outside / "file").c_str(), point.c_str(), nullptr, MS_BIND, nullptr);
            break;
    }
    if (made != 0) return mount_failed;
    const std::vector<fs::path> left = harness::remove_tree(home);
    if (kind == MountKind::Tmpfs && !fs::exists(point / "on_tmpfs")) return mount_entered;
    if (kind != MountKind::BindOfAFile && left != std::vector<fs::path>{point}) return mount_not_left;
    if (fs::exists(home / "plain")) return rest_stayed;
    ::umount2(point.c_str(), MNT_DETACH);
    harness::remove_tree(home);
    return 0;
}

// A tool allowed to mount (root in a container, a CI runner) may mount something inside its home.
// Removing the home must leave the mount and what it shows alone.
TEST(RemoveTree, NeverEntersAMountInsideTheHome) {
    for (const MountRow& row : mount_rows) {
        SCOPED_TRACE(row.why);
        ScratchDir scratch;
        const fs::path home = scratch.path() / "home";
        const fs::path outside = scratch.path() / "outside";
        fs::create_directories(home);
        fs::create_directories(outside / "precious");
        std::ofstream(outside / "precious/data") << "keep me";
        std::ofstream(outside / "file") << "keep me too";

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) ::_exit(remove_home_with_a_mount(home, outside, row.kind));
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        if (WEXITSTATUS(status) == no_namespace || WEXITSTATUS(status) == mount_failed) {
            GTEST_SKIP() << "this process may not make a mount namespace of its own and mount in it "
                            "(it needs CAP_SYS_ADMIN, as root in most containers has)";
        }
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(fs::exists(outside / "precious/data"));
        EXPECT_TRUE(fs::exists(outside / "file"));
        std::ifstream in(outside / "file");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me too");
    }
}

// In a mount namespace of its own: a home with a tmpfs mounted in it, released as a case releases
// its home, with standard error going to `report`.
int release_home_with_a_mount(const fs::path& home, const fs::path& report) {
    if (::unshare(CLONE_NEWNS) != 0) return no_namespace;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return no_namespace;
    const fs::path point = home / "mnt";
    fs::create_directories(point);
    if (::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=1m") != 0) return mount_failed;
    if (std::freopen(report.c_str(), "w", stderr) == nullptr) return mount_failed;
    { const SandboxHome released(home); }
    std::fflush(stderr);
    ::umount2(point.c_str(), MNT_DETACH);
    harness::remove_tree(home);
    return 0;
}

// What a case's home removal leaves for a mount is said, so that nobody wonders about the remains.
TEST(SandboxHome, NamesAMountItLeftInPlace) {
    ScratchDir scratch;
    const fs::path home = scratch.path() / "home";
    const fs::path report = scratch.path() / "stderr";
    fs::create_directories(home);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(release_home_with_a_mount(home, report));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == no_namespace || WEXITSTATUS(status) == mount_failed) {
        GTEST_SKIP() << "this process may not make a mount namespace of its own and mount in it";
    }
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(report);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "warning: left " + harness::quoted_path(home / "mnt") +
                  " in place: a case's home is removed without entering a file system mounted in it\n");
}

// Whether the file system of `directory` has unnamed files.
bool has_unnamed_files(const fs::path& directory) {
#if defined(O_TMPFILE)
    const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
#else
    (void)directory;
    return false;
#endif
}

class SizeWatcher final : public harness::TempFileWatcher {
public:
    std::error_code appear(const fs::path& temp, const std::function<std::error_code()>& step) override {
        std::error_code error = step();
        if (!error) sizes.push_back(fs::file_size(temp));
        return error;
    }
    std::error_code disappear(const fs::path&, const std::function<std::error_code()>& step) override { return step(); }
    std::vector<std::uintmax_t> sizes;
};

// A writer killed while it writes leaves nothing: the file gets its name only once it is whole.
TEST(ReplaceFileAtomically, NamesTheTemporaryFileOnlyOnceItIsWhole) {
    ScratchDir directory;
    if (!has_unnamed_files(directory.path())) GTEST_SKIP() << "this file system has no unnamed files";
    const std::string bytes(1 << 20, 'x');
    SizeWatcher watcher;
    ASSERT_FALSE(harness::replace_file_atomically(directory.path() / "report.xml", bytes, &watcher));
    EXPECT_EQ(watcher.sizes, std::vector<std::uintmax_t>{bytes.size()});
}

}  // namespace
}  // namespace golden_live
