// POSIX: posix_spawn(3) with three O_CLOEXEC pipes, so that a child inherits exactly its own three
// pipe ends even while other threads start children of their own; every descriptor from 3 up is
// closed in the child (glibc's posix_spawn_file_actions_addclosefrom_np).
//
// The input pipe's writing end is the runner's alone and does not block: its writer waits in
// poll(2) for room or for the stop, and takes back the SIGPIPE of a write that nobody reads.
//
// The child leads a process group of its own, which holds everything it starts unless a process
// leaves the group on purpose (setsid, setpgid). The whole group is killed when the run ends, while
// the exited child is still unreaped: its id cannot pass to another process before that, so the
// kill never reaches a stranger. The readers also stop on a pipe of their own, so that a process
// that left the group and keeps the output pipes open cannot hold the run.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "harness/error.h"
#include "harness/process.h"
#include "harness/platform/process_system.h"
#include "harness/cleanup.h"
#include "harness/platform/spawn_support_posix.h"
#include "harness/platform/unique_fd.h"

extern char** environ;

namespace harness {
namespace {

struct Pipe {
    UniqueFd read_end;
    UniqueFd write_end;
};

// Makes `pipe` a new pipe, both ends O_CLOEXEC: the child gets its own end only through a dup2
// file action, whose copy does not close on exec.
std::error_code make_pipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return harness::last_os_error();
    pipe = Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
    return {};
}

// A tool that floods its output hands the reader 64 KiB (the default pipe capacity) per wake-up;
// a larger pipe lets it write on while its reader is not running, and lets each read take more,
// which more than halves the switches between writer and reader on a busy machine. Linux only;
// where the call fails, or beyond the user's pipe-buffer allowance, the pipe keeps its default.
void enlarge_pipe(const UniqueFd& fd) {
#if defined(F_SETPIPE_SZ)
    constexpr int capacity = 1 << 20;
    ::fcntl(fd.get(), F_SETPIPE_SZ, capacity);
#else
    (void)fd;
#endif
}

// Waits until `fd` can be read or `stop` has been signalled (its write end closed); false for the
// latter.
bool readable_unless_stopped(int fd, int stop) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
        if (errno != EINTR) return true;  // the read blocks instead
    }
    return fds[1].revents == 0;
}

// Waits until `fd` can take bytes (or nobody reads it any more) or `stop` has been signalled; false
// for the latter.
bool writable_unless_stopped(int fd, int stop) {
    pollfd fds[2] = {{fd, POLLOUT, 0}, {stop, POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
        if (errno != EINTR) return true;  // the write tells
    }
    return fds[1].revents == 0;
}

// write(2) to a pipe, where a pipe that nobody reads fails with EPIPE instead of ending the
// program: the SIGPIPE that the write raises in this thread is blocked for it and taken back
// before the thread's mask is restored, unless one was pending before.
ssize_t write_without_broken_pipe_signal(int fd, std::span<const std::uint8_t> bytes) {
    sigset_t broken_pipe;
    ::sigemptyset(&broken_pipe);
    ::sigaddset(&broken_pipe, SIGPIPE);
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &broken_pipe, &before);
    sigset_t pending;
    ::sigemptyset(&pending);
    ::sigpending(&pending);
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    const int error = errno;
    if (count < 0 && error == EPIPE && ::sigismember(&pending, SIGPIPE) != 1) {
        const timespec at_once{};
        while (::sigtimedwait(&broken_pipe, nullptr, &at_once) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return count;
}

// The writing end of the input pipe, not blocking, that also stops when `stop` is signalled.
class PosixInputPipe final : public InputPipe {
public:
    PosixInputPipe(UniqueFd fd, int stop) : fd_(std::move(fd)), stop_(stop) {}

    harness::Expected<std::size_t> write(std::span<const std::uint8_t> bytes) override {
        for (;;) {
            if (!writable_unless_stopped(fd_.get(), stop_)) return std::size_t{0};
            const ssize_t count = write_without_broken_pipe_signal(fd_.get(), bytes);
            if (count >= 0) return static_cast<std::size_t>(count);
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return harness::last_os_error();
        }
    }

private:
    UniqueFd fd_;
    int stop_;
};

// The reading end of an output pipe that also stops when `stop` is signalled.
class PosixOutputPipe final : public OutputPipe {
public:
    PosixOutputPipe(UniqueFd fd, int stop) : fd_(std::move(fd)), stop_(stop) {}

    harness::Expected<std::size_t> read(std::span<std::uint8_t> buffer) override {
        for (;;) {
            if (!readable_unless_stopped(fd_.get(), stop_)) return std::size_t{0};
            const ssize_t count = ::read(fd_.get(), buffer.data(), buffer.size());
            if (count >= 0) return static_cast<std::size_t>(count);
            if (errno != EINTR) return harness::last_os_error();
        }
    }

private:
    UniqueFd fd_;
    int stop_;
};

using Clock = std::chrono::steady_clock;

class SpawnActions {
public:
    SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions() {
        if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_ = false;
};

class SpawnAttributes {
public:
    SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes() {
        if (ok_) ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
    bool ok_ = false;
};

}  // namespace

std::vector<std::string> child_environment(const Command& command) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const std::string_view name = text.substr(0, text.find('='));
        bool dropped = std::find(command.unset_environment.begin(), command.unset_environment.end(), name) !=
                       command.unset_environment.end();
        for (const auto& [key, value] : command.environment) dropped = dropped || key == name;
        if (!dropped) entries.emplace_back(text);
    }
    for (const auto& [key, value] : command.environment) entries.push_back(key + "=" + value);
    return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    result.reserve(texts.size() + 1);
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

namespace {

class PosixChild final : public ChildProcess {
public:
    std::error_code prepare(const Command& command) override;
    harness::Expected<ChildPipes> start() override;
    ProcessTreeId tree() const override { return pid_; }
    harness::Expected<bool> wait_for_exit(std::optional<Clock::time_point> deadline) override;
    void stop_pipes() override { stop_.write_end.reset(); }
    harness::Expected<ExitStatus> reap() override;

private:
    std::filesystem::path program_;
    bool feeds_input_ = false;
    Pipe input_;
    Pipe output_;
    Pipe errors_;
    Pipe stop_;
    SpawnActions actions_;
    SpawnAttributes attributes_;
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
    std::vector<std::string> environment_;
    std::vector<char*> envp_;
    pid_t pid_ = 0;
};

std::error_code PosixChild::prepare(const Command& command) {
    program_ = command.program;
    if (!program_.empty() && program_.is_relative()) {
        std::error_code error;
        program_ = std::filesystem::absolute(program_, error);
        if (error) return harness::os_error(error.value());
    }

    if (const std::error_code error = make_pipe(input_)) return error;
    if (const std::error_code error = make_pipe(output_)) return error;
    if (const std::error_code error = make_pipe(errors_)) return error;
    enlarge_pipe(output_.read_end);
    enlarge_pipe(errors_.read_end);
    feeds_input_ = command.standard_input && !command.standard_input->empty();
    if (feeds_input_ && ::fcntl(input_.write_end.get(), F_SETFL, O_NONBLOCK) != 0) return harness::last_os_error();

    int status = ::posix_spawn_file_actions_adddup2(actions_.get(), input_.read_end.get(), 0);
    if (status == 0) status = ::posix_spawn_file_actions_adddup2(actions_.get(), output_.write_end.get(), 1);
    const int error_end = command.merge_stderr ? output_.write_end.get() : errors_.write_end.get();
    if (status == 0) status = ::posix_spawn_file_actions_adddup2(actions_.get(), error_end, 2);
    // Descriptors that the suite itself inherited without O_CLOEXEC stay with the suite too.
    if (status == 0) status = ::posix_spawn_file_actions_addclosefrom_np(actions_.get(), 3);
    if (status == 0 && command.working_directory) {
        status = ::posix_spawn_file_actions_addchdir_np(actions_.get(), command.working_directory->c_str());
    }
    if (status != 0) return harness::os_error(status);

    // The harness ignores SIGPIPE and blocks the interrupt signals for itself (interrupt_posix.cpp);
    // the child starts with default dispositions and an empty signal mask, as a program started
    // from a shell would.
    sigset_t defaults;
    sigset_t empty;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::sigemptyset(&empty);
    status = ::posix_spawnattr_setsigdefault(attributes_.get(), &defaults);
    if (status == 0) status = ::posix_spawnattr_setsigmask(attributes_.get(), &empty);
    // Pgroup 0: the child's own id becomes the id of its new group.
    if (status == 0) status = ::posix_spawnattr_setpgroup(attributes_.get(), 0);
    if (status == 0) {
        status = ::posix_spawnattr_setflags(attributes_.get(),
                                            POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    }
    if (status != 0) return harness::os_error(status);

    if (const std::error_code error = make_pipe(stop_)) return error;

    arguments_ = command.arguments;
    argv_ = pointers(arguments_);
    environment_ = child_environment(command);
    envp_ = pointers(environment_);
    return {};
}

harness::Expected<ChildPipes> PosixChild::start() {
    const int status =
        ::posix_spawn(&pid_, program_.c_str(), actions_.get(), attributes_.get(), argv_.data(), envp_.data());
    if (status != 0) return harness::os_error(status);

    // The child holds its own copies of its ends now.
    input_.read_end.reset();
    output_.write_end.reset();
    errors_.write_end.reset();
    const int stop = stop_.read_end.get();
    ChildPipes pipes;
    if (feeds_input_) pipes.in = std::make_unique<PosixInputPipe>(std::move(input_.write_end), stop);
    input_.write_end.reset();
    pipes.out = std::make_unique<PosixOutputPipe>(std::move(output_.read_end), stop);
    pipes.err = std::make_unique<PosixOutputPipe>(std::move(errors_.read_end), stop);
    return pipes;
}

// A pidfd (Linux 5.3) makes the wait one poll; elsewhere the child is looked at every few
// milliseconds. An error of the wait counts as an exit: reaping reports it.
harness::Expected<bool> PosixChild::wait_for_exit(std::optional<Clock::time_point> deadline) {
    siginfo_t info{};
    if (!deadline) {
        while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0) {
            if (errno != EINTR) break;
        }
        return true;
    }
#if defined(SYS_pidfd_open)
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    if (pidfd) {
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            pollfd exited{pidfd.get(), POLLIN, 0};
            const int ready = ::poll(&exited, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
            if (ready > 0) return true;
            if (ready == 0) return false;
            if (errno != EINTR) break;
        }
    }
#endif
    for (;;) {
        info.si_pid = 0;
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno != EINTR) {
            return true;
        }
        if (info.si_pid != 0) return true;
        if (Clock::now() >= *deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

harness::Expected<ExitStatus> PosixChild::reap() {
    int wait_status = 0;
    while (::waitpid(pid_, &wait_status, 0) < 0) {
        if (errno != EINTR) return harness::last_os_error();
    }
    if (WIFSIGNALED(wait_status)) return ExitStatus::signalled(WTERMSIG(wait_status));
    return ExitStatus::exited(WEXITSTATUS(wait_status));
}

struct SignalName {
    int signal;
    std::string_view name;
};

// The signals that POSIX names, by this system's numbers.
constexpr SignalName signal_names[] = {
    {SIGABRT, "SIGABRT"}, {SIGALRM, "SIGALRM"}, {SIGBUS, "SIGBUS"},   {SIGCHLD, "SIGCHLD"}, {SIGCONT, "SIGCONT"},
    {SIGFPE, "SIGFPE"},   {SIGHUP, "SIGHUP"},   {SIGILL, "SIGILL"},   {SIGINT, "SIGINT"},   {SIGKILL, "SIGKILL"},
    {SIGPIPE, "SIGPIPE"}, {SIGQUIT, "SIGQUIT"}, {SIGSEGV, "SIGSEGV"}, {SIGSTOP, "SIGSTOP"}, {SIGTERM, "SIGTERM"},
    {SIGTSTP, "SIGTSTP"}, {SIGTTIN, "SIGTTIN"}, {SIGTTOU, "SIGTTOU"}, {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"},
    {SIGPROF, "SIGPROF"}, {SIGSYS, "SIGSYS"},   {SIGTRAP, "SIGTRAP"}, {SIGURG, "SIGURG"},   {SIGVTALRM, "SIGVTALRM"},
    {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"},
};

}  // namespace

std::unique_ptr<ChildProcess> make_child() { return std::make_unique<PosixChild>(); }

std::string signal_name(int signal) {
    for (const SignalName& entry : signal_names) {
        if (entry.signal == signal) return std::string(entry.name);
    }
    return {};
}

void end_process_tree(ProcessTreeId tree) noexcept {
    const auto pid = static_cast<pid_t>(tree);
    ::kill(-pid, SIGKILL);
    // Until the leader has ended it may still write; it stays unreaped for its owner.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
}

}  // namespace harness
