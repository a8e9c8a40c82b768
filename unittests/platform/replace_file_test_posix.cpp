// POSIX (Linux, for setfsuid): what a replaced file keeps of the old one's owner, group and mode.
// The new file is a new inode, so each of them is given to it on purpose: the owner and group
// where this process may, the permission bits always, the setuid, setgid and sticky bits never.
// Run as root to give files away; a process without that privilege is a thread whose file-system
// user is nobody.
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "harness/error.h"
#include "harness/temp_directory.h"
#include "platform/atomic_file.h"

namespace harness {
namespace {

namespace fs = std::filesystem;

// nobody and nogroup on Debian.
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

void write(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

struct stat stat_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

struct ModeRow {
    mode_t before;
    mode_t after;
};

TEST(ReplaceFilePosix, KeepsTheOwnerGroupAndPermissionsButNeverSetuidSetgidOrSticky) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to nobody:nogroup takes root";
    const ModeRow rows[] = {{04755, 0755}, {02750, 0750}, {01644, 0644}, {07777, 0777}, {0640, 0640}};
    for (const ModeRow& row : rows) {
        SCOPED_TRACE(std::to_string(row.before));
        const TempDirectory directory = TempDirectory::create("golden_test.").value();
        const fs::path file = directory.path() / "out.bin";
        write(file, "old");
        ASSERT_EQ(::chown(file.c_str(), nobody, nogroup), 0);
        ASSERT_EQ(::chmod(file.c_str(), row.before), 0);

        ReplaceNotes notes;
        ASSERT_FALSE(replace_file_atomically(file, "new", nullptr, {}, &notes));
        const struct stat after = stat_of(file);
        EXPECT_EQ(after.st_uid, nobody);
        EXPECT_EQ(after.st_gid, nogroup);
        EXPECT_EQ(after.st_mode & 07777, row.after);
        EXPECT_FALSE(notes.owner_error);
        EXPECT_EQ(notes.dropped_mode_bits, row.before & 07000);
    }
}

// Without the privilege to give files away, the new file is this user's, with the old file's
// permission bits, and the notes say why the owner was not kept.
TEST(ReplaceFilePosix, WithoutThePrivilegeKeepsThePermissionsAndTellsWhyNotTheOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as nobody on a file of root's takes root";
    const TempDirectory directory = TempDirectory::create("golden_test.").value();
    fs::permissions(directory.path(), fs::perms::all);
    const fs::path file = directory.path() / "out.bin";
    write(file, "old");
    ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(file.c_str(), 04754), 0);

    ReplaceNotes notes;
    std::error_code error;
    // The file-system user and group are the calling thread's alone on Linux; dropping root's
    // drops its privilege to change owners too.
    std::thread([&] {
        ::setfsgid(nogroup);
        ::setfsuid(nobody);
        error = replace_file_atomically(file, "new", nullptr, {}, &notes);
        ::setfsuid(0);
        ::setfsgid(0);
    }).join();
    ASSERT_FALSE(error) << error.message();
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
    const struct stat after = stat_of(file);
    EXPECT_EQ(after.st_uid, nobody);
    EXPECT_EQ(after.st_gid, nogroup);
    EXPECT_EQ(after.st_mode & 07777, 0754u);
    EXPECT_EQ(notes.owner_error, os_error(EPERM));
    EXPECT_EQ(notes.dropped_mode_bits, 04000u);
}

}  // namespace
}  // namespace harness
