// The built golden_cli on what it writes and where it lives: blessed files keep their owner and
// never their setuid, setgid or sticky bits, a hard-linked file is not blessed, and a home that
// cannot be made is named with the system's reason. POSIX; the owner cases run as root, and act
// as nobody through setpriv(1).
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_case_fixture.h"
#include "harness/file_io.h"
#include "harness/process.h"
#include "harness/temp_directory.h"
#include "harness/text.h"

namespace {

namespace fs = std::filesystem;

// nobody and nogroup on Debian.
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

using golden_cli_test::CliRun;
using golden_cli_test::contains;

class GoldenCliFiles : public golden_cli_test::CliCase {
protected:
    GoldenCliFiles() : CliCase("golden_cli_test.") {}

    // golden_cli --cases <cases>, with `settings` and none of the caller's GOLDEN_CLI_ settings;
    // `as_nobody` runs it as nobody:nogroup with no other groups.
    CliRun run(std::vector<std::pair<std::string, std::string>> settings, bool as_nobody = false,
               const fs::path& tmpdir = {}) const {
        std::vector<std::string> arguments = {"golden_cli"};
        if (as_nobody) arguments = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", GL_GOLDEN_CLI};
        arguments.insert(arguments.end(), {"--cases", cases().string()});
        settings.emplace_back("TMPDIR", (tmpdir.empty() ? scratch_.path() / "tmp" : tmpdir).string());
        return run_program(as_nobody ? "/usr/bin/setpriv" : GL_GOLDEN_CLI, std::move(arguments), std::move(settings));
    }
};

struct stat stat_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// Blessing as root a file of nobody's that has the setuid bit: the bytes the program chose must not
// become a setuid program of root's, nor of nobody's.
TEST_F(GoldenCliFiles, ABlessedFileKeepsItsOwnerAndLosesItsSetuidBitAndSaysSo) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to nobody:nogroup takes root";
    write("t.transcript", "$ printf new\n>@ out.bin\n");
    write("out.bin", "old");
    const fs::path file = cases() / "out.bin";
    ASSERT_EQ(::chown(file.c_str(), nobody, nogroup), 0);
    ASSERT_EQ(::chmod(file.c_str(), 04755), 0);

    const CliRun blessed = run({{"GOLDEN_CLI_BLESS", "1"}});
    EXPECT_EQ(blessed.status, harness::ExitStatus::exited(0)) << blessed.out << blessed.err;
    EXPECT_EQ(read("out.bin"), "new");
    const struct stat after = stat_of(file);
    EXPECT_EQ(after.st_uid, nobody);
    EXPECT_EQ(after.st_gid, nogroup);
    EXPECT_EQ(after.st_mode & 07777, 0755u);
    EXPECT_TRUE(contains(
        blessed.err, "blessed " + file.string() + "\nnote: " + file.string() + " was blessed without its setuid bit\n"))
        << blessed.err;
}

// A user who may not give files away blesses a file of root's that others may read: the new file
// is the user's, with the old permission bits, and one line says so.
TEST_F(GoldenCliFiles, ABlessedFileThatCannotKeepItsOwnerKeepsItsModeAndSaysSo) {
    if (::geteuid() != 0) GTEST_SKIP() << "a file of root's and a run as nobody take root";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv(1) to run as nobody";
    for (const fs::path& directory : {scratch_.path(), cases(), scratch_.path() / "tmp"}) {
        fs::permissions(directory, fs::perms::all);
    }
    write("t.transcript", "$ printf new\n>@ out.bin\n");
    write("out.bin", "old");
    const fs::path file = cases() / "out.bin";
    ASSERT_EQ(::chmod((cases() / "t.transcript").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0604), 0);

    const CliRun blessed = run({{"GOLDEN_CLI_BLESS", "1"}}, true);
    EXPECT_EQ(blessed.status, harness::ExitStatus::exited(0)) << blessed.out << blessed.err;
    EXPECT_EQ(read("out.bin"), "new");
    const struct stat after = stat_of(file);
    EXPECT_EQ(after.st_uid, nobody);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_TRUE(contains(blessed.err, "note: " + file.string() +
                                          " was blessed with this user's owner or group instead of its own, and "
                                          "its mode otherwise: Operation not permitted"))
        << blessed.err;
}

// A transcript with a second name: a rewrite would split the names, so the case fails and both
// names keep their bytes.
TEST_F(GoldenCliFiles, AHardLinkedTranscriptIsNotBlessed) {
    write("t.transcript", "$ echo new\n> old\n");
    std::error_code error;
    fs::create_hard_link(cases() / "t.transcript", cases() / "t.copy", error);
    ASSERT_FALSE(error) << error.message();

    const CliRun blessed = run({{"GOLDEN_CLI_BLESS", "1"}});
    EXPECT_EQ(blessed.status, harness::ExitStatus::exited(101)) << blessed.out << blessed.err;
    EXPECT_TRUE(contains(blessed.out, "Failed to write " + (cases() / "t.transcript").string() +
                                          ": the file has other names (hard links), which a rewrite would "
                                          "leave with the old bytes"))
        << blessed.out;
    EXPECT_FALSE(contains(blessed.err, "blessed")) << blessed.err;
    EXPECT_EQ(read("t.transcript"), "$ echo new\n> old\n");
    EXPECT_EQ(read("t.copy"), "$ echo new\n> old\n");
}

struct HomeRow {
    const char* why;
    std::string tmpdir;  // below the scratch directory
    std::string reason;
};

// A TMPDIR where no home can be made: the case fails with the directory tried and the system's
// reason in words, not the error's record. Root may write anywhere, so the directories are ones
// that cannot exist.
TEST_F(GoldenCliFiles, AHomeThatCannotBeMadeIsNamedWithTheSystemsReason) {
    ASSERT_FALSE(scratch_.write_file("file", "a regular file\n"));
    const HomeRow rows[] = {
        {"below a regular file", "file/below", "Not a directory"},
        {"a directory that does not exist", "absent", "No such file or directory"},
    };
    write("t.transcript", "$ echo hi\n> hi\n");
    for (const HomeRow& row : rows) {
        SCOPED_TRACE(row.why);
        const fs::path tmpdir = scratch_.path() / row.tmpdir;
        const CliRun result = run({}, false, tmpdir);
        EXPECT_EQ(result.status, harness::ExitStatus::exited(101));
        const std::string start = "cannot make the case's home \"" + tmpdir.string() + "/golden_cli.";
        const auto at = result.out.find(start);
        ASSERT_NE(at, std::string::npos) << result.out;
        const std::string line = result.out.substr(at, result.out.find('\n', at) - at);
        EXPECT_TRUE(line.ends_with("\": " + row.reason)) << line;
        EXPECT_FALSE(contains(result.out, "PathError")) << result.out;
    }
}

}  // namespace
