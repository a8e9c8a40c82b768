// POSIX: a signal that ends golden_live while bless mode writes a golden file (SIGINT and SIGTERM,
// which the suite's clean-up takes, and SIGKILL, which nothing can) leaves no temporary file
// beside it, and the golden file whole: old or new.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "unittests/suite/spawn_suite_posix.h"
#include "unittests/suite/suite_test_support.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;

// A golden file of 6 MiB: writing and flushing it takes long enough to be aimed at.
constexpr std::size_t golden_size = 6u << 20;

pid_t start_bless(const fs::path& golden, const fs::path& temp, std::size_t bytes, const std::string& mode) {
    return testing::spawn_suite(
        GL_GOLDEN_LIVE, {"golden_list_empty", "--exact"},
        {"KRO_BINARY=" GL_FAULT_KRO, "FAULT_KRO_MODE=flood", "FAULT_KRO_BYTES=" + std::to_string(bytes),
         "GOLDEN_LIVE_BLESS=" + mode, "GOLDEN_LIVE_GOLDEN_DIR=" + golden.string(), "TMPDIR=" + temp.string()});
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

// Pending mode the same way: the golden files stay as they were, and the pending file is whole or
// not there.
TEST(BlessInterrupt, ASignalDuringTheWriteLeavesNoTemporaryFile) {
    const std::set<std::string> golden_files = {"list_empty.exitcode", "list_empty.stdout"};
    for (const std::string mode : {"1", "pending"}) {
        SCOPED_TRACE("GOLDEN_LIVE_BLESS=" + mode);
        const bool pending = mode == "pending";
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

                const pid_t suite = start_bless(golden, temp, golden_size, mode);
                ASSERT_GT(suite, 0);
                bool seen = false;
                int status = 0;
                while (!seen && ::waitpid(suite, &status, WNOHANG) == 0)
                    seen = writes_into(suite, golden, golden_files);
                if (!seen) continue;
                ++aimed;
                ::kill(suite, row.signal_number);
                ASSERT_EQ(::waitpid(suite, &status, 0), suite);

                std::set<std::string> expected_names = golden_files;
                if (pending && fs::exists(golden / "list_empty.stdout.new"))
                    expected_names.insert("list_empty.stdout.new");
                if (row.signal_number == SIGKILL && names_in(golden) != expected_names) {
                    // Killed in the moment between naming the whole new file and renaming it: the
                    // next replacement of the file removes it.
                    const pid_t next = start_bless(golden, temp, 16, mode);
                    ASSERT_GT(next, 0);
                    ASSERT_EQ(::waitpid(next, &status, 0), next);
                    if (pending) expected_names.insert("list_empty.stdout.new");
                }
                EXPECT_EQ(names_in(golden), expected_names);
                const auto size = fs::file_size(golden / "list_empty.stdout");
                if (pending) {
                    EXPECT_EQ(size, 4u);
                    if (fs::exists(golden / "list_empty.stdout.new")) {
                        const auto pending_size = fs::file_size(golden / "list_empty.stdout.new");
                        EXPECT_TRUE(pending_size == golden_size || pending_size == 16) << pending_size;
                    }
                } else {
                    EXPECT_TRUE(size == 4 || size == golden_size || size == 16) << size;
                }
                // The clean-up removed the home too; a killed run leaves its home, which is no file of ours.
                if (row.signal_number != SIGKILL) {
                    EXPECT_EQ(testing::entries(temp), 0u) << testing::entry_names(temp);
                }
            }
            EXPECT_GT(aimed, 0) << "no run was seen writing its golden file";
        }
    }
}

std::string contents_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// golden_cli blessing a case directory of quick transcripts and one that hangs, so that the run is
// still going when the signal comes: every transcript that holds its new text by then is named on a
// "blessed" line, and no other. Aimed at a random moment of the run, and after the quick ones are
// all written (the run names them although it never reaches its end). Pending mode the same way
// with its `.new` files and "pending" lines, and every original left as it was. Either way no
// temporary file is left.
TEST(BlessInterrupt, AnInterruptedBlessNamesEveryFileItRewrote) {
    constexpr int quick = 24;
    const std::string old_text = "$ printf 'new\\n'\n> old\n";
    const std::string new_text = "$ printf 'new\\n'\n> new\n";
    std::mt19937 random(static_cast<unsigned>(::getpid()));
    for (const bool pending : {false, true}) {
        SCOPED_TRACE(pending ? "pending" : "bless");
        for (const SignalRow& row : signal_rows) {
            if (row.signal_number == SIGKILL) continue;  // nothing can be written after SIGKILL
            SCOPED_TRACE(row.name);
            for (int attempt = 0; attempt < 9; ++attempt) {
                const bool all_written = attempt % 3 == 2;
                SCOPED_TRACE(all_written ? "after every quick rewrite" : "at a random moment");
                testing::ScratchDir scratch;
                const fs::path cases = fs::canonical(scratch.path()) / "cases";
                const fs::path temp = scratch.path() / "tmp";
                fs::create_directories(cases);
                fs::create_directories(temp);
                for (int i = 0; i < quick; ++i)
                    std::ofstream(cases / ("t" + std::to_string(i) + ".transcript")) << old_text;
                std::ofstream(cases / "hangs.transcript") << "$ sleep 600\n";
                const fs::path log = scratch.path() / "log";
                const pid_t cli = testing::spawn_suite(GL_GOLDEN_CLI, {"--cases", cases.string()},
                                                       {std::string("GOLDEN_CLI_BLESS=") + (pending ? "pending" : "1"),
                                                        "GOLDEN_CLI_THREADS=4", "TMPDIR=" + temp.string()},
                                                       log.string());
                ASSERT_GT(cli, 0);
                // The lines that the files on disk call for; every file whole, old or new.
                const auto written = [&] {
                    std::set<std::string> lines;
                    for (int i = 0; i < quick; ++i) {
                        const fs::path file = cases / ("t" + std::to_string(i) + ".transcript");
                        const fs::path new_file = fs::path(file.string() + ".new");
                        if (pending) {
                            EXPECT_EQ(contents_of(file), old_text);
                            if (fs::exists(new_file)) {
                                EXPECT_EQ(contents_of(new_file), new_text);
                                lines.insert("pending " + new_file.string());
                            }
                        } else if (const std::string text = contents_of(file); text != old_text) {
                            EXPECT_EQ(text, new_text);
                            lines.insert("blessed " + file.string());
                        }
                    }
                    return lines;
                };
                if (all_written) {
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                    while (written().size() < quick && std::chrono::steady_clock::now() < until) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                } else {
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 150'000));
                }
                ::kill(cli, row.signal_number);
                int status = 0;
                ASSERT_EQ(::waitpid(cli, &status, 0), cli);
                ASSERT_TRUE(WIFSIGNALED(status)) << status;
                EXPECT_EQ(WTERMSIG(status), row.signal_number);

                std::set<std::string> named;
                std::istringstream output(contents_of(log));
                for (std::string line; std::getline(output, line);) {
                    if (line.rfind("blessed ", 0) == 0 || line.rfind("pending ", 0) == 0) named.insert(line);
                }
                const std::set<std::string> expected = written();
                EXPECT_EQ(named, expected) << contents_of(log);
                if (all_written) {
                    EXPECT_EQ(expected.size(), std::size_t{quick});
                }
                for (const auto& entry : fs::directory_iterator(cases)) {
                    const std::string name = entry.path().filename().string();
                    EXPECT_TRUE(name.ends_with(".transcript") || (pending && name.ends_with(".transcript.new")))
                        << entry.path();
                }
                EXPECT_EQ(testing::entries(temp), 0u) << testing::entry_names(temp);
            }
        }
    }
}

// golden_cli accept interrupted at a random moment while it writes large originals: each original
// is whole, old or new; a pending file is gone only once its original is new; no temporary file is
// left, and the run ends by its signal.
TEST(BlessInterrupt, AnInterruptedAcceptLeavesEveryOriginalWhole) {
    constexpr int files = 12;
    const std::string old_text(1u << 20, 'o');
    const std::string new_text(1u << 20, 'n');
    std::mt19937 random(static_cast<unsigned>(::getpid()));
    int cut = 0;
    for (int attempt = 0; attempt < 12; ++attempt) {
        testing::ScratchDir scratch;
        const fs::path cases = fs::canonical(scratch.path()) / "cases";
        fs::create_directories(cases);
        for (int i = 0; i < files; ++i) {
            std::ofstream(cases / ("f" + std::to_string(i) + ".out"), std::ios::binary) << old_text;
            std::ofstream(cases / ("f" + std::to_string(i) + ".out.new"), std::ios::binary) << new_text;
        }
        const fs::path log = scratch.path() / "log";
        const pid_t cli = testing::spawn_suite(GL_GOLDEN_CLI, {"accept", "--cases", cases.string()}, {}, log.string());
        ASSERT_GT(cli, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 60'000));
        ::kill(cli, attempt % 2 == 0 ? SIGINT : SIGTERM);
        int status = 0;
        ASSERT_EQ(::waitpid(cli, &status, 0), cli);
        if (WIFSIGNALED(status)) ++cut;
        for (int i = 0; i < files; ++i) {
            const fs::path file = cases / ("f" + std::to_string(i) + ".out");
            const std::string text = contents_of(file);
            EXPECT_TRUE(text == old_text || text == new_text) << file << " holds " << text.size() << " bytes";
            if (text == old_text) {
                EXPECT_TRUE(fs::exists(file.string() + ".new")) << file;
            }
        }
        for (const auto& entry : fs::directory_iterator(cases)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name.ends_with(".out") || name.ends_with(".out.new")) << entry.path();
        }
    }
    EXPECT_GT(cut, 0) << "no accept run was cut short";
}

}  // namespace
}  // namespace golden_live
