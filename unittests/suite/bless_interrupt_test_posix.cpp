// POSIX: a signal that ends golden_live while bless mode writes a golden file (SIGINT and SIGTERM,
// which the suite's clean-up takes, and SIGKILL, which nothing can) leaves no temporary file
// beside it, and the golden file whole: old or new.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "unittests/suite/spawn_suite_posix.h"
#include "unittests/suite/suite_test_support.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;

// A golden file of 6 MiB: writing and flushing it takes long enough to be aimed at.
constexpr std::size_t golden_size = 6u << 20;

pid_t start_bless(const fs::path& golden, const fs::path& temp, std::size_t bytes) {
    return testing::spawn_suite(
        GL_GOLDEN_LIVE, {"golden_list_empty", "--exact"},
        {"KRO_BINARY=" GL_FAULT_KRO, "FAULT_KRO_MODE=flood", "FAULT_KRO_BYTES=" + std::to_string(bytes),
         "GOLDEN_LIVE_BLESS=1", "GOLDEN_LIVE_GOLDEN_DIR=" + golden.string(), "TMPDIR=" + temp.string()});
}

// Whether `pid` has a file of `golden` open other than the golden files themselves: the new golden
// file being written (named or not yet).
bool writes_into(pid_t pid, const fs::path& golden, const std::set<std::string>& known) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(fds.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    const std::string prefix = golden.string() + "/";
    while (const dirent* entry = ::readdir(dir)) {
        char target[PATH_MAX];
        const std::string link = fds + "/" + entry->d_name;
        const ssize_t size = ::readlink(link.c_str(), target, sizeof target - 1);
        if (size <= 0) continue;
        const std::string text(target, static_cast<std::size_t>(size));
        if (text.rfind(prefix, 0) == 0 && !known.count(text.substr(prefix.size()))) found = true;
    }
    ::closedir(dir);
    return found;
}

std::set<std::string> names_in(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

struct SignalRow {
    int signal_number;
    const char* name;
};

constexpr SignalRow signal_rows[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGKILL, "SIGKILL"}};

TEST(BlessInterrupt, ASignalDuringTheWriteLeavesNoTemporaryFile) {
    const std::set<std::string> golden_files = {"list_empty.exitcode", "list_empty.stdout"};
    for (const SignalRow& row : signal_rows) {
        SCOPED_TRACE(row.name);
        int aimed = 0;
        // A run that ends before it is seen writing proves nothing; the next one tries again.
        for (int attempt = 0; attempt < 20 && aimed < 5; ++attempt) {
            testing::ScratchDir scratch;
            const fs::path golden = fs::canonical(scratch.path()) / "golden";
            const fs::path temp = scratch.path() / "tmp";
            fs::create_directories(golden);
            fs::create_directories(temp);
            std::ofstream(golden / "list_empty.exitcode") << "0\n";
            std::ofstream(golden / "list_empty.stdout") << "old\n";

            const pid_t suite = start_bless(golden, temp, golden_size);
            ASSERT_GT(suite, 0);
            bool seen = false;
            int status = 0;
            while (!seen && ::waitpid(suite, &status, WNOHANG) == 0) seen = writes_into(suite, golden, golden_files);
            if (!seen) continue;
            ++aimed;
            ::kill(suite, row.signal_number);
            ASSERT_EQ(::waitpid(suite, &status, 0), suite);

            if (row.signal_number == SIGKILL && names_in(golden) != golden_files) {
                // Killed in the moment between naming the whole new file and renaming it: the
                // next replacement of the file removes it.
                const pid_t next = start_bless(golden, temp, 16);
                ASSERT_GT(next, 0);
                ASSERT_EQ(::waitpid(next, &status, 0), next);
            }
            EXPECT_EQ(names_in(golden), golden_files);
            const auto size = fs::file_size(golden / "list_empty.stdout");
            EXPECT_TRUE(size == 4 || size == golden_size || size == 16) << size;
            // The clean-up removed the home too; a killed run leaves its home, which is no file of ours.
            if (row.signal_number != SIGKILL) {
                EXPECT_EQ(testing::entries(temp), 0u);
            }
        }
        EXPECT_GT(aimed, 0) << "no run was seen writing its golden file";
    }
}

}  // namespace
}  // namespace golden_live
