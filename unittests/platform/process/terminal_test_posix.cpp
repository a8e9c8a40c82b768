// POSIX: a program run by the runner has no controlling terminal, even when the runner has one.
// The runner is given one here, a pseudo-terminal whose session it leads, so that the test proves
// the same whether or not the test itself runs at a terminal.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "harness/process.h"

namespace harness {
namespace {

// Makes this process lead a new session whose controlling terminal is a new pseudo-terminal, and
// checks that it can open /dev/tty itself: the empty text, or what failed. The terminal's master
// end is left open in `master`.
std::string take_a_terminal(int& master) {
    if (::setsid() < 0) return std::string("setsid: ") + std::strerror(errno);
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return std::string("posix_openpt: ") + std::strerror(errno);
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) return std::string("grantpt: ") + std::strerror(errno);
    const char* name = ::ptsname(master);
    if (name == nullptr) return std::string("ptsname: ") + std::strerror(errno);
    const int terminal = ::open(name, O_RDWR);
    if (terminal < 0) return std::string("open the terminal: ") + std::strerror(errno);
    if (::ioctl(terminal, TIOCSCTTY, 0) != 0) return std::string("TIOCSCTTY: ") + std::strerror(errno);
    const int own = ::open("/dev/tty", O_RDWR | O_NOCTTY);
    if (own < 0) return std::string("the runner's own /dev/tty: ") + std::strerror(errno);
    ::close(own);
    return {};
}

// Runs, in the death test's own process: takes a terminal, runs the fault double that writes to
// its controlling terminal, and prints what the double printed to standard error; exits with 0
// when the double could not open one, 1 when it could, 2 when the test could not be set up.
[[noreturn]] void run_the_double_at_a_terminal() {
    int master = -1;
    if (const std::string failed = take_a_terminal(master); !failed.empty()) {
        std::fprintf(stderr, "no terminal for the runner: %s\n", failed.c_str());
        std::_Exit(2);
    }
    Command request;
    request.program = GL_FAULT_KRO;
    request.arguments = {GL_FAULT_KRO, "live"};
    request.environment = {{"FAULT_KRO_MODE", "tty"}};
    const auto result = run_command(request);
    if (!result) {
        std::fprintf(stderr, "the double did not run: %s\n", result.error().message().c_str());
        std::_Exit(2);
    }
    const std::string printed(result->stdout_bytes.begin(), result->stdout_bytes.end());
    std::fprintf(stderr, "the double: %s", printed.c_str());
    std::_Exit(printed.starts_with("cannot open the terminal") ? 0 : 1);
}

TEST(RunCommandTerminal, AProgramCannotOpenTheRunnersControllingTerminal) {
    const int probe = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (probe < 0) GTEST_SKIP() << "no pseudo-terminals here: " << std::strerror(errno);
    ::close(probe);
    // The runner takes the terminal in a process of its own, started afresh: the test process
    // keeps its session, and no thread of the test process is copied into it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_the_double_at_a_terminal(), ::testing::ExitedWithCode(0),
                "the double: cannot open the terminal: " + std::string(std::strerror(ENXIO)));
}

}  // namespace
}  // namespace harness
