// POSIX: an interrupt of a running golden_live (SIGINT, SIGTERM, SIGHUP sent to it while its cases'
// tools sleep and ignore those signals): every tool and helper ends, no home stays in its private
// temporary directory, and the suite itself ends by that signal. One while it writes its JUnit file
// leaves no temporary file beside it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "harness/extend/interrupt.h"
#include "unittests/suite/process_probe.h"
#include "unittests/suite/spawn_suite_posix.h"
#include "unittests/suite/suite_test_support.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The suite with two case threads, `overrides` on top of this process's environment.
pid_t start_suite(const std::vector<std::string>& overrides) {
    return testing::spawn_suite(GL_GOLDEN_LIVE, {"--test-threads=2"}, overrides);
}

struct SignalRow {
    int signal_number;
    const char* name;
};

constexpr SignalRow signal_rows[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

TEST(Interrupt, EndsEveryToolRemovesEveryHomeAndEndsBySignal) {
    for (const SignalRow& row : signal_rows) {
        SCOPED_TRACE(row.name);
        testing::ScratchDir scratch;
        const fs::path temp = scratch.path() / "tmp";
        const fs::path ids = scratch.path() / "ids";
        fs::create_directories(temp);
        fs::create_directories(ids);
        // The JUnit file of an earlier run: an interrupted run leaves it whole and adds nothing.
        const fs::path report = scratch.path() / "report.xml";
        const std::string earlier = "<testsuites/>\n";
        std::ofstream(report, std::ios::binary) << earlier;
        const pid_t suite = start_suite({"KRO_BINARY=" GL_FAULT_KRO, "FAULT_KRO_MODE=sleep", "FAULT_KRO_GRANDCHILD=1",
                                         "FAULT_KRO_IGNORE_INTERRUPT=1", "FAULT_KRO_PID_DIR=" + ids.string(),
                                         "TMPDIR=" + temp.string(), "GOLDEN_TEST_JUNIT_FILE=" + report.string()});
        ASSERT_GT(suite, 0);
        // Two cases run, each with its tool and the tool's helper asleep.
        const bool all_asleep = testing::eventually([&] { return testing::entries(ids) >= 4; });
        EXPECT_TRUE(all_asleep);
        EXPECT_GE(testing::entries(temp), 2u);

        ::kill(suite, row.signal_number);
        int status = 0;
        ASSERT_EQ(::waitpid(suite, &status, 0), suite);
        EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), row.signal_number);
        }
        EXPECT_EQ(testing::entries(temp), 0u);
        std::ifstream left(report, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(left), {}), earlier);
        EXPECT_EQ(testing::entries(scratch.path()), 3u);  // tmp, ids and the report
        for (const auto& entry : fs::directory_iterator(ids)) {
            const long id = std::stol(entry.path().filename().string());
            EXPECT_TRUE(testing::process_ends_within(id, milliseconds(20'000))) << "process " << id;
        }
    }
}

// Whether `pid` has a file of `directory` open other than `known`: a new file being written there,
// named or not yet (Linux shows an unnamed one as "#<number> (deleted)").
bool writes_into(pid_t pid, const fs::path& directory, const std::string& known) {
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    const std::string prefix = directory.string() + "/";
    for (const auto& entry : fs::directory_iterator(fds, error)) {
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (error) continue;
        const std::string text = target.string();
        if (text.starts_with(prefix) && text.substr(prefix.size()) != known) return true;
    }
    return false;
}

// A signal while a failing run writes its JUnit file (a document of megabytes: the case's tool
// floods its output) leaves the old file or the whole new one, and no temporary file beside it.
TEST(Interrupt, ASignalWhileTheJunitFileIsWrittenLeavesNoTemporaryFile) {
    for (const SignalRow& row : {signal_rows[0], signal_rows[1]}) {
        SCOPED_TRACE(row.name);
        int aimed = 0;
        // A run that ends before it is seen writing proves nothing; the next one tries again.
        for (int attempt = 0; attempt < 10 && aimed == 0; ++attempt) {
            testing::ScratchDir scratch;
            const fs::path reports = fs::canonical(scratch.path()) / "reports";
            const fs::path temp = scratch.path() / "tmp";
            fs::create_directories(reports);
            fs::create_directories(temp);
            const fs::path report = reports / "report.xml";
            const std::string earlier = "<testsuites/>\n";
            std::ofstream(report, std::ios::binary) << earlier;
            const pid_t suite = testing::spawn_suite(
                GL_GOLDEN_LIVE, {"golden_list_empty", "--exact"},
                {"KRO_BINARY=" GL_FAULT_KRO, "FAULT_KRO_MODE=flood", "FAULT_KRO_BYTES=" + std::to_string(2u << 20),
                 "TMPDIR=" + temp.string(), "GOLDEN_TEST_JUNIT_FILE=" + report.string()});
            ASSERT_GT(suite, 0);
            bool seen = false;
            int status = 0;
            while (!seen && ::waitpid(suite, &status, WNOHANG) == 0) seen = writes_into(suite, reports, "report.xml");
            if (!seen) continue;
            ++aimed;
            ::kill(suite, row.signal_number);
            ASSERT_EQ(::waitpid(suite, &status, 0), suite);

            EXPECT_EQ(testing::entries(reports), 1u);
            std::ifstream left(report, std::ios::binary);
            const std::string text(std::istreambuf_iterator<char>(left), {});
            EXPECT_TRUE(text == earlier || text.ends_with("</testsuites>\n")) << text.size() << " bytes";
            EXPECT_EQ(testing::entries(temp), 0u);
        }
        EXPECT_GT(aimed, 0) << "no run was seen writing its JUnit file";
    }
}

// How a run ends once its summary is written: a passing one by exit, a failing one (status 101)
// by std::_Exit after the suite's last step has handed the interrupts back.
enum class RunEnd { Exit, HandBackThenQuickExit };

// Takes interrupts as run_harness does, sends itself `signal_number` and ends at once, as a run
// does that is signalled right after its summary line.
[[noreturn]] void exit_as_signalled(int signal_number, RunEnd end) {
    for (const SignalRow& row : signal_rows) ::signal(row.signal_number, SIG_DFL);
    harness::install_interrupt_cleanup();
    ::kill(::getpid(), signal_number);
    if (end == RunEnd::Exit) std::exit(0);
    harness::hand_back_interrupts();
    std::_Exit(101);
}

TEST(InterruptDeathTest, ASignalWhileTheProgramEndsStillEndsItBySignal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The signal and the end of the program race; repeated, an end that forgets the signal shows.
    constexpr int attempts = 10;
    for (const RunEnd end : {RunEnd::Exit, RunEnd::HandBackThenQuickExit}) {
        for (const SignalRow& row : signal_rows) {
            SCOPED_TRACE(std::string(row.name) + (end == RunEnd::Exit ? " then exit" : " then _Exit(101)"));
            for (int attempt = 0; attempt < attempts; ++attempt) {
                EXPECT_EXIT(exit_as_signalled(row.signal_number, end), ::testing::KilledBySignal(row.signal_number),
                            "");
            }
        }
    }
}

TEST(InterruptDeathTest, ASignalAfterTheHandBackEndsTheProgramBySignal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const SignalRow& row : signal_rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(
            {
                for (const SignalRow& each : signal_rows) ::signal(each.signal_number, SIG_DFL);
                harness::install_interrupt_cleanup();
                harness::hand_back_interrupts();
                harness::hand_back_interrupts();  // a second call, as exit's handler makes, changes nothing
                ::kill(::getpid(), row.signal_number);
                std::_Exit(101);
            },
            ::testing::KilledBySignal(row.signal_number), "");
    }
}

}  // namespace
}  // namespace golden_live
