// golden_cli review typed at as a person would: through a pseudo-terminal, an answer per hunk,
// and the files' bytes checked afterwards.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_case_fixture.h"
#include "harness/temp_directory.h"

namespace {

namespace fs = std::filesystem;

// golden_cli on the far side of a pseudo-terminal: what it printed so far, and answers typed in.
class Terminal {
public:
    Terminal(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const std::string slave = ::ptsname(master_);
        std::vector<std::string> words = arguments;
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables = environment;
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            const int fd = ::open(slave.c_str(), O_RDWR);
            if (fd < 0) ::_exit(127);
            ::dup2(fd, 0);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~Terminal() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    bool started() const { return pid_ > 0; }

    // Reads until the text printed so far holds `count` times `text`, the far side closes, or 30 s
    // pass. A quiet spell is no answer: on a busy machine the next prompt may take a while.
    bool wait_for(const std::string& text, std::size_t count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (occurrences(text) < count) {
            if (std::chrono::steady_clock::now() > until) return false;
            if (read_some(100) == Read::Closed) return false;
        }
        return true;
    }
    void type(const std::string& keys) { (void)!::write(master_, keys.data(), keys.size()); }
    // Reads to the end and returns the exit status.
    int finish() {
        while (read_some(30'000) == Read::Some) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        return status;
    }
    const std::string& printed() const { return printed_; }

private:
    std::size_t occurrences(const std::string& text) const {
        std::size_t count = 0;
        for (std::size_t at = printed_.find(text); at != std::string::npos; at = printed_.find(text, at + 1)) ++count;
        return count;
    }
    enum class Read { Some, Quiet, Closed };
    // Some bytes; Quiet after `milliseconds` of nothing; Closed at the end of the output (the far
    // side closed).
    Read read_some(int milliseconds) {
        pollfd wanted{master_, POLLIN, 0};
        const int ready = ::poll(&wanted, 1, milliseconds);
        if (ready == 0) return Read::Quiet;
        if (ready < 0) return Read::Closed;
        char buffer[4096];
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got <= 0) return Read::Closed;
        printed_.append(buffer, static_cast<std::size_t>(got));
        return Read::Some;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    bool waited_ = false;
    std::string printed_;
};

constexpr const char* prompt = "Take this hunk [y,n,a,d,q,?]? ";

class GoldenCliReview : public golden_cli_test::CliCase {
protected:
    GoldenCliReview() : CliCase("golden_cli_review.") {}
};

// Two transcripts with pending changes of two hunks each: the first is answered ? (help), y and n,
// the second q. The taken hunk is written, the left one and the regex line outside it stay as
// written, the first file loses its pending file; the second, quit before any answer, keeps both.
TEST_F(GoldenCliReview, AnswersPerHunkTypedAtATerminalDecideWhatIsWritten) {
    const std::string command = "$ printf 'a\\nB\\nc\\nd\\ne\\nf\\ng\\nh\\nI\\n'\n";
    const std::string original = "# kept\n" + command + "> a\n> b\n> c\n> d\n>~ [e]\n> f\n> g\n> h\n> i\n";
    const std::string pending = "# kept\n" + command + "> a\n> B\n> c\n> d\n>~ [e]\n> f\n> g\n> h\n> I\n";
    for (const char* name : {"one.transcript", "two.transcript"}) {
        write(name, original);
        write(std::string(name) + ".new", pending);
    }

    Terminal terminal({GL_GOLDEN_CLI, "review", "--cases", cases().string()},
                      {"PATH=" + std::string(::getenv("PATH")), "TERM=dumb"});
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.wait_for(prompt, 1)) << terminal.printed();
    terminal.type("?\n");
    ASSERT_TRUE(terminal.wait_for(prompt, 2)) << terminal.printed();
    terminal.type("y\n");
    ASSERT_TRUE(terminal.wait_for(prompt, 3)) << terminal.printed();
    terminal.type("n\n");
    ASSERT_TRUE(terminal.wait_for(prompt, 4)) << terminal.printed();
    terminal.type("q\n");
    const int status = terminal.finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << terminal.printed();

    const std::string& printed = terminal.printed();
    EXPECT_NE(printed.find("y - take this hunk"), std::string::npos) << printed;
    EXPECT_NE(printed.find("@@ hunk 2 of 2, line 11 @@"), std::string::npos) << printed;
    // Colour on a terminal, NO_COLOR being unset.
    EXPECT_NE(printed.find("\x1b[31m- > b\x1b[0m"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\x1b[32m+ > B\x1b[0m"), std::string::npos) << printed;

    EXPECT_EQ(read("one.transcript"), "# kept\n" + command + "> a\n> B\n> c\n> d\n>~ [e]\n> f\n> g\n> h\n> i\n");
    EXPECT_FALSE(fs::exists(cases() / "one.transcript.new"));
    EXPECT_EQ(read("two.transcript"), original);
    EXPECT_EQ(read("two.transcript.new"), pending);
    // Nothing else was left in the case directory.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(cases())) ++entries;
    EXPECT_EQ(entries, 3u);
}

// NO_COLOR turns the colour off, and `a` takes every later hunk of the file.
TEST_F(GoldenCliReview, NoColorAndTakeTheRestOfTheFile) {
    write("sub/t.transcript", "$ x\n> 1\n> 2\n> 3\n> 4\n> 5\n");
    write("sub/t.transcript.new", "$ x\n> one\n> 2\n> 3\n> 4\n> five\n");
    Terminal terminal({GL_GOLDEN_CLI, "review", "--cases", cases().string()}, {"NO_COLOR=1", "TERM=dumb"});
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.wait_for(prompt, 1)) << terminal.printed();
    terminal.type("a\n");
    const int status = terminal.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << terminal.printed();
    EXPECT_EQ(terminal.printed().find('\x1b'), std::string::npos) << terminal.printed();
    EXPECT_EQ(read("sub/t.transcript"), "$ x\n> one\n> 2\n> 3\n> 4\n> five\n");
    EXPECT_FALSE(fs::exists(cases() / "sub/t.transcript.new"));
}

}  // namespace
