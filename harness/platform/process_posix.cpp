// POSIX: posix_spawn(3) with three O_CLOEXEC pipes, so that a child inherits exactly its own three
// pipe ends even while other threads start children of their own; every descriptor from 3 up is
// closed in the child (glibc's posix_spawn_file_actions_addclosefrom_np).
//
// One poll(2) loop on the calling thread moves all of a child's traffic: it writes the input pipe,
// whose writing end is the runner's alone and does not block, drains both output pipes within the
// output bound, and watches for the child's end through a pidfd (Linux 5.3), or where there is
// none by looking at the child every few milliseconds. The time limit and the grace are the
// loop's own timeouts. A write that nobody reads takes back its SIGPIPE.
//
// The child leads a session and a process group of its own, which hold everything it starts
// unless a process leaves the group on purpose (setsid, setpgid); a new session has no
// controlling terminal, so the child cannot open /dev/tty and write past the capture. The whole
// group is killed when the run ends, while the exited child is still unreaped: its id cannot pass
// to another process before that, so the kill never reaches a stranger. A process that left the
// group and keeps the pipes open holds the run only for the grace: then the runner closes its
// ends.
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
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harness/error.h"
#include "harness/extend/cleanup.h"
#include "harness/process.h"
#include "platform/process_system.h"
#include "platform/spawn_support_posix.h"
#include "platform/stream_collector.h"
#include "platform/unique_fd.h"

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

using Clock = std::chrono::steady_clock;

// How often the child is looked at where there is no pidfd to wait for.
constexpr auto exit_check_interval = std::chrono::milliseconds(5);

// A pidfd for `pid` (Linux 5.3), or none where the system has no such call or cannot make one.
UniqueFd open_pidfd(pid_t pid) {
#if defined(SYS_pidfd_open)
    return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
    (void)pid;
    return UniqueFd();
#endif
}

// Whether the child has exited, without waiting and without reaping it. An error of the look
// counts as an exit: reaping reports it.
bool has_exited(pid_t pid) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) return info.si_pid != 0;
        if (errno != EINTR) return true;
    }
}

// Milliseconds until `end` for poll(2), rounded up so that the loop never wakes just before it;
// -1 (no timeout) without one.
int poll_timeout(std::optional<Clock::time_point> end, Clock::time_point now) {
    if (!end) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*end - now).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, std::numeric_limits<int>::max()));
}

// One output pipe and what it kept.
struct OutputStream {
    UniqueFd fd;
    StreamCollector collector;
};

class PollStreams final : public ChildStreams {
public:
    PollStreams(pid_t pid, UniqueFd input, std::span<const std::uint8_t> input_bytes, UniqueFd output, UniqueFd errors,
                std::size_t limit, const std::shared_ptr<OutputBudget>& budget)
        : pid_(pid),
          pidfd_(open_pidfd(pid)),
          input_(std::move(input)),
          input_bytes_(input_bytes),
          streams_{OutputStream{std::move(output), StreamCollector(limit, budget)},
                   OutputStream{std::move(errors), StreamCollector(limit, budget)}} {}

    harness::Expected<bool> until_exit(std::optional<Clock::time_point> deadline) override {
        if (const std::error_code error = pump(Goal::Exit, deadline)) return error;
        return exited_;
    }

    bool until_drained(Clock::time_point end) override { return !pump(Goal::Drained, end) && drained(); }

    std::pair<DrainedStream, DrainedStream> finish() override {
        input_.reset();
        for (OutputStream& stream : streams_) stream.fd.reset();
        return {streams_[0].collector.finish(), streams_[1].collector.finish()};
    }

private:
    enum class Goal { Exit, Drained };

    bool drained() const { return !streams_[0].fd && !streams_[1].fd; }
    bool reached(Goal goal) const { return goal == Goal::Exit ? exited_ : drained(); }

    // Moves bytes until the goal is reached or `end` has come; an error only when poll(2) itself
    // fails.
    std::error_code pump(Goal goal, std::optional<Clock::time_point> end);
    void write_input();
    void read_output(OutputStream& stream);

    pid_t pid_;
    UniqueFd pidfd_;
    UniqueFd input_;
    std::span<const std::uint8_t> input_bytes_;
    OutputStream streams_[2];
    bool exited_ = false;
    Clock::time_point exit_checked_{};
    // Reads land in one small buffer that stays in the cache and mapped, and are then copied to
    // the collector: reading straight into fresh collector memory takes its page faults inside the
    // read, while the kernel holds the pipe and the writing tool waits, and costs more than the
    // copy.
    std::unique_ptr<std::uint8_t[]> buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(buffer_size);
    static constexpr std::size_t buffer_size = std::size_t{1} << 16;
};

std::error_code PollStreams::pump(Goal goal, std::optional<Clock::time_point> end) {
    // Entries: the input, both outputs, the pidfd; one that is closed or not wanted has fd -1,
    // which poll(2) passes over.
    enum { input_entry, output_entry, errors_entry, exit_entry, entry_count };
    for (;;) {
        if (reached(goal)) return {};
        Clock::time_point now = Clock::now();
        if (goal == Goal::Exit && !pidfd_ && now - exit_checked_ >= exit_check_interval) {
            exit_checked_ = now;
            if ((exited_ = has_exited(pid_))) return {};
        }
        if (end && now >= *end) return {};

        pollfd entries[entry_count] = {
            {input_.get(), POLLOUT, 0},
            {streams_[0].fd.get(), POLLIN, 0},
            {streams_[1].fd.get(), POLLIN, 0},
            {goal == Goal::Exit ? pidfd_.get() : -1, POLLIN, 0},
        };
        int timeout = poll_timeout(end, now);
        if (goal == Goal::Exit && !pidfd_) {
            const auto check = std::chrono::ceil<std::chrono::milliseconds>(exit_check_interval).count();
            timeout = timeout < 0 ? static_cast<int>(check) : std::min(timeout, static_cast<int>(check));
        }
        const int ready = ::poll(entries, entry_count, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return harness::last_os_error();
        }
        if (entries[input_entry].revents != 0) write_input();
        if (entries[output_entry].revents != 0) read_output(streams_[0]);
        if (entries[errors_entry].revents != 0) read_output(streams_[1]);
        if (entries[exit_entry].revents != 0) exited_ = true;
    }
}

// Writes what the pipe takes now; closes it, the end of the child's input, once every byte is
// taken or nobody reads it any more (the child exited or closed its input).
void PollStreams::write_input() {
    const ssize_t count = write_without_broken_pipe_signal(input_.get(), input_bytes_);
    if (count >= 0) {
        input_bytes_ = input_bytes_.subspan(static_cast<std::size_t>(count));
        if (input_bytes_.empty()) input_.reset();
        return;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) input_.reset();
}

// Reads once what the pipe holds; at the end of the stream closes it, and after a read error also
// drops what was kept.
void PollStreams::read_output(OutputStream& stream) {
    const ssize_t count = ::read(stream.fd.get(), buffer_.get(), buffer_size);
    if (count > 0) {
        stream.collector.append({buffer_.get(), static_cast<std::size_t>(count)});
        return;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (count < 0) stream.collector.clear();
    stream.fd.reset();
}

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
    harness::Expected<std::unique_ptr<ChildStreams>> start() override;
    ProcessTreeId tree() const override { return pid_; }
    harness::Expected<ExitStatus> reap() override;

private:
    std::filesystem::path program_;
    bool feeds_input_ = false;
    std::span<const std::uint8_t> input_bytes_;
    std::size_t output_limit_ = 0;
    std::shared_ptr<OutputBudget> output_budget_;
    Pipe input_;
    Pipe output_;
    Pipe errors_;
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
    if (feeds_input_) {
        const std::string& text = *command.standard_input;
        input_bytes_ = {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    }
    output_limit_ = command.output_limit;
    output_budget_ = command.output_budget;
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
    // A session of its own (setsid(2) in the child, before the exec): the child leads a new
    // process group whose id is its own, and has no controlling terminal.
    if (status == 0) {
        status = ::posix_spawnattr_setflags(attributes_.get(),
                                            POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    }
    if (status != 0) return harness::os_error(status);

    arguments_ = command.arguments;
    argv_ = pointers(arguments_);
    environment_ = child_environment(command);
    envp_ = pointers(environment_);
    return {};
}

harness::Expected<std::unique_ptr<ChildStreams>> PosixChild::start() {
    const int status =
        ::posix_spawn(&pid_, program_.c_str(), actions_.get(), attributes_.get(), argv_.data(), envp_.data());
    if (status != 0) return harness::os_error(status);

    // The child holds its own copies of its ends now.
    input_.read_end.reset();
    output_.write_end.reset();
    errors_.write_end.reset();
    if (!feeds_input_) input_.write_end.reset();
    return std::unique_ptr<ChildStreams>(
        std::make_unique<PollStreams>(pid_, std::move(input_.write_end), input_bytes_, std::move(output_.read_end),
                                      std::move(errors_.read_end), output_limit_, output_budget_));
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
