// POSIX: posix_spawn(3) with three O_CLOEXEC pipes, so that a child inherits exactly its own three
// pipe ends even while other threads start children of their own; every descriptor from 3 up is
// closed in the child (glibc's posix_spawn_file_actions_addclosefrom_np).
//
// The child leads a process group of its own, which holds everything it starts unless a process
// leaves the group on purpose (setsid, setpgid). The whole group is killed when the run ends, while
// the exited child is still unreaped: its id cannot pass to another process before that, so the
// kill never reaches a stranger. The readers also stop on a pipe of their own, so that a process
// that left the group and keeps the output pipes open cannot hold the run.
#include <fcntl.h>
#include <poll.h>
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
#include <memory>
#include <optional>
#include <thread>

#include "harness/error.h"
#include "tests/golden_live/child_process.h"
#include "tests/golden_live/cleanup_registry.h"
#include "tests/golden_live/readers_finished.h"
#include "tests/golden_live/spawn_support_posix.h"
#include "tests/golden_live/stream_collector.h"
#include "tests/golden_live/unique_fd.h"

extern char** environ;

namespace golden_live {
namespace {

struct Pipe {
    UniqueFd read_end;
    UniqueFd write_end;
};

harness::Expected<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return harness::last_os_error();
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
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

// Reads until end of stream, or until `stop` is signalled, keeping at most `limit` bytes and
// dropping the rest. A read error drops what was kept and closes the pipe, so the child is not
// left blocked on a full pipe.
//
// Reads land in one small buffer that stays in the cache and mapped, and are then copied to the
// collector: reading straight into fresh collector memory takes its page faults inside read(2),
// while the kernel holds the pipe and the writing tool waits, and costs more than the copy.
DrainedStream drain(UniqueFd fd, int stop, std::size_t limit) {
    constexpr std::size_t buffer_size = std::size_t{1} << 16;
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(buffer_size);
    StreamCollector collector(limit);
    for (;;) {
        if (!readable_unless_stopped(fd.get(), stop)) break;
        ssize_t count = ::read(fd.get(), buffer.get(), buffer_size);
        if (count > 0) {
            collector.append({buffer.get(), static_cast<std::size_t>(count)});
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            collector.clear();
            break;
        }
    }
    return collector.finish();
}

using Clock = std::chrono::steady_clock;

// Waits until the child has exited, without reaping it, or until the deadline; false when the
// deadline came first. A pidfd (Linux 5.3) makes the wait one poll; elsewhere the child is looked
// at every few milliseconds. An error of the wait counts as an exit: reaping reports it.
bool wait_for_exit(pid_t pid, std::optional<Clock::time_point> deadline) {
    siginfo_t info{};
    if (!deadline) {
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
            if (errno != EINTR) break;
        }
        return true;
    }
#if defined(SYS_pidfd_open)
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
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
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno != EINTR) {
            return true;
        }
        if (info.si_pid != 0) return true;
        if (Clock::now() >= *deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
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

std::vector<std::string> child_environment(const ChildSpec& request) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text = *entry;
        std::string_view name = text.substr(0, text.find('='));
        bool overridden = false;
        for (const auto& [key, value] : request.environment) overridden = overridden || key == name;
        if (!overridden) entries.emplace_back(text);
    }
    for (const auto& [key, value] : request.environment) entries.push_back(key + "=" + value);
    return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    result.reserve(texts.size() + 1);
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

harness::Expected<ChildResult> run_child(const ChildSpec& request) {
    std::filesystem::path program = request.program;
    if (!program.empty() && program.is_relative()) {
        std::error_code error;
        program = std::filesystem::absolute(program, error);
        if (error) return harness::os_error(error.value());
    }

    auto input = make_pipe();
    if (!input) return input.error();
    auto output = make_pipe();
    if (!output) return output.error();
    auto errors = make_pipe();
    if (!errors) return errors.error();
    enlarge_pipe(output->read_end);
    enlarge_pipe(errors->read_end);

    SpawnActions actions;
    int status = ::posix_spawn_file_actions_adddup2(actions.get(), input->read_end.get(), 0);
    if (status == 0) status = ::posix_spawn_file_actions_adddup2(actions.get(), output->write_end.get(), 1);
    if (status == 0) status = ::posix_spawn_file_actions_adddup2(actions.get(), errors->write_end.get(), 2);
    // Descriptors that the suite itself inherited without O_CLOEXEC stay with the suite too.
    if (status == 0) status = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    if (status == 0 && request.working_directory) {
        status = ::posix_spawn_file_actions_addchdir_np(actions.get(),
                                                        request.working_directory->c_str());
    }
    if (status != 0) return harness::os_error(status);

    // The harness ignores SIGPIPE and blocks the interrupt signals for itself (interrupt_posix.cpp);
    // the child starts with default dispositions and an empty signal mask, as a program started
    // from a shell would.
    SpawnAttributes attributes;
    sigset_t defaults;
    sigset_t empty;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::sigemptyset(&empty);
    status = ::posix_spawnattr_setsigdefault(attributes.get(), &defaults);
    if (status == 0) status = ::posix_spawnattr_setsigmask(attributes.get(), &empty);
    // Pgroup 0: the child's own id becomes the id of its new group.
    if (status == 0) status = ::posix_spawnattr_setpgroup(attributes.get(), 0);
    if (status == 0) {
        status = ::posix_spawnattr_setflags(
            attributes.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    }
    if (status != 0) return harness::os_error(status);

    auto stop = make_pipe();
    if (!stop) return stop.error();

    std::vector<std::string> arguments = request.arguments;
    std::vector<char*> argv = pointers(arguments);
    std::vector<std::string> environment = child_environment(request);
    std::vector<char*> envp = pointers(environment);

    std::optional<Clock::time_point> deadline;
    if (request.time_limit) deadline = Clock::now() + std::chrono::ceil<Clock::duration>(*request.time_limit);

    pid_t pid = 0;
    {
        const CleanupHold hold = hold_cleanup();
        status = ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(),
                               envp.data());
        if (status == 0) register_tree(hold, pid);
    }
    if (status != 0) return harness::os_error(status);

    // The child holds its own copies now.
    input->read_end.reset();
    output->write_end.reset();
    errors->write_end.reset();

    DrainedStream out_bytes;
    DrainedStream err_bytes;
    bool timed_out = false;
    {
        ReadersFinished finished(2);
        const int stop_fd = stop->read_end.get();
        const std::size_t limit = request.output_limit;
        std::jthread out_reader([&out_bytes, &finished, stop_fd, limit, fd = std::move(output->read_end)]() mutable {
            out_bytes = drain(std::move(fd), stop_fd, limit);
            finished.arrive();
        });
        std::jthread err_reader([&err_bytes, &finished, stop_fd, limit, fd = std::move(errors->read_end)]() mutable {
            err_bytes = drain(std::move(fd), stop_fd, limit);
            finished.arrive();
        });
        input->write_end.reset();
        if (!wait_for_exit(pid, deadline)) {
            timed_out = true;
        } else {
            // Whatever the child left behind may hold the pipes for a grace, within the limit.
            Clock::time_point until = Clock::now() + leftover_grace;
            if (deadline && *deadline < until) until = *deadline;
            if (!finished.wait_until(until)) timed_out = deadline && Clock::now() >= *deadline;
        }
        end_process_tree(pid);
        // The group is gone and with it its pipe ends; a process that left the group may still
        // hold them, and is given the same grace before the readers stop.
        if (!finished.wait_until(Clock::now() + leftover_grace)) stop->write_end.reset();
    }  // both readers are joined here

    unregister_tree(pid);
    std::error_code wait_error;
    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0) {
        if (errno != EINTR) {
            wait_error = harness::last_os_error();
            break;
        }
    }
    if (wait_error) return wait_error;

    ChildResult result;
    result.exit_code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    result.timed_out = timed_out;
    result.stdout_bytes = std::move(out_bytes.bytes);
    result.stderr_bytes = std::move(err_bytes.bytes);
    result.stdout_over_limit = out_bytes.over_limit;
    result.stderr_over_limit = err_bytes.over_limit;
    return result;
}

void end_process_tree(ProcessTreeId tree) noexcept {
    const auto pid = static_cast<pid_t>(tree);
    ::kill(-pid, SIGKILL);
    // Until the leader has ended it may still write; it stays unreaped for its owner.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
}

}  // namespace golden_live
