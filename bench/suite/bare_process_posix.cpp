// POSIX: posix_spawn(3), pipe2(2), poll(2) and read(2) with nothing around them; pidfd_open(2)
// and VmHWM from /proc/self/status (Linux), which getrusage(2) would give only in kibibytes of the
// same number.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "bench/suite/bare_process.h"
#include "harness/error.h"
#include "platform/spawn_support_posix.h"

// The process's own environment, handed unchanged to every child that spawn_on_pipes starts.
extern char** environ;

namespace golden_live::bench {
namespace {

// Reads until end of stream or an error other than EINTR, retrying interrupted reads, then closes
// `fd` itself. In run_on_bare_pipes each call runs on its own thread and alone writes its vector
// until the join.
void read_all(int fd, harness::Bytes& bytes) {
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count > 0) {
            bytes.insert(bytes.end(), buffer.data(), buffer.data() + count);
        } else if (count == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fd);
}

// A pidfd for `pid`, or -1 with errno set.
int open_pidfd(pid_t pid) {
#if defined(SYS_pidfd_open)
    // The raw syscall with flags 0; where the headers lack its number, the ENOSYS below reads as a
    // kernel without pidfds, so pidfds_supported answers false.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// Appends one read's bytes; false at the end of the stream or on an error.
bool read_once(int fd, std::vector<std::uint8_t>& buffer, harness::Bytes& bytes) {
    // One successful read per call, so the poll loop goes back to poll and neither pipe starves
    // the other; the caller closes `fd` when this returns false.
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count > 0) {
            bytes.insert(bytes.end(), buffer.data(), buffer.data() + count);
            return true;
        }
        if (count == 0 || errno != EINTR) return false;
    }
}

// A started child whose standard input was closed at once: its id and the reading ends of its
// output and error pipes.
struct SpawnedOnPipes {
    pid_t pid = 0;
    int out = -1;
    int err = -1;
};

harness::Expected<SpawnedOnPipes> spawn_on_pipes(const std::vector<std::string>& arguments) {
    int input[2];
    int output[2];
    int errors[2];
    // Every end is close-on-exec, so the child keeps only the copies dup2 places on 0, 1 and 2.
    if (::pipe2(input, O_CLOEXEC) != 0) return harness::last_os_error();
    if (::pipe2(output, O_CLOEXEC) != 0) return harness::last_os_error();
    if (::pipe2(errors, O_CLOEXEC) != 0) return harness::last_os_error();

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    // posix_spawn, unlike posix_spawnp, does not search PATH, so `arguments[0]` must be a path.
    std::vector<std::string> texts = arguments;
    std::vector<char*> argv = harness::pointers(texts);
    SpawnedOnPipes spawned;
    // posix_spawn returns its error number instead of setting errno, hence os_error(status) below.
    const int status = ::posix_spawn(&spawned.pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(input[1]);
    ::close(output[1]);
    ::close(errors[1]);
    if (status != 0) {
        ::close(output[0]);
        ::close(errors[0]);
        return harness::os_error(status);
    }
    spawned.out = output[0];
    spawned.err = errors[0];
    return spawned;
}

// Waits for any child of this process, not a given one, and ignores its exit status, so run_bare
// fails only when waiting itself fails.
std::error_code wait_for_one() {
    int status = 0;
    while (::wait(&status) < 0) {
        if (errno != EINTR) return harness::last_os_error();
    }
    return {};
}

}  // namespace

// Keeps at most `at_once` children alive: at 2 with 5 children it starts two, then waits for one
// before each of the next three, and reaps the last two after the loop. `at_once` must be at least
// 1, and the count assumes this process has no other children that wait() could reap.
std::error_code run_bare(const std::vector<harness::Command>& children, std::size_t at_once) {
    std::size_t running = 0;
    std::error_code error;
    for (const harness::Command& child : children) {
        if (running == at_once) {
            if ((error = wait_for_one())) return error;
            --running;
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        for (int fd = 0; fd < 3; ++fd) {
            ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        }
        if (child.working_directory) {
            ::posix_spawn_file_actions_addchdir_np(&actions, child.working_directory->c_str());
        }
        std::vector<std::string> arguments = child.arguments;
        std::vector<std::string> environment = child_environment(child);
        std::vector<char*> argv = harness::pointers(arguments);
        std::vector<char*> envp = harness::pointers(environment);
        pid_t pid = 0;
        const int status = ::posix_spawn(&pid, child.program.c_str(), &actions, nullptr, argv.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        // A failed start stops new starts, but the loop below still reaps every child already
        // running.
        if (status != 0) {
            error = harness::os_error(status);
            break;
        }
        ++running;
    }
    for (; running > 0; --running) {
        // Only the first error is kept, whether from a start or a wait.
        if (std::error_code waited = wait_for_one(); waited && !error) error = waited;
    }
    return error;
}

harness::Expected<BareResult> run_on_bare_pipes(const std::vector<std::string>& arguments) {
    auto spawned = spawn_on_pipes(arguments);
    if (!spawned) return spawned.error();
    BareResult result;
    // The readers start before the wait, so a child writing more than a pipe holds is never left
    // blocked while the parent waits for it.
    std::thread out_reader(read_all, spawned->out, std::ref(result.stdout_bytes));
    std::thread err_reader(read_all, spawned->err, std::ref(result.stderr_bytes));
    int wait_status = 0;
    while (::waitpid(spawned->pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    out_reader.join();
    err_reader.join();
    // A child ended by a signal gets -1.
    result.exit_code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return result;
}

bool pidfds_supported() {
    // Probes by opening a pidfd on this process itself and closing it again.
    const int fd = open_pidfd(::getpid());
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

harness::Expected<BareResult> run_with_one_poll(const std::vector<std::string>& arguments, ExitWatch watch) {
    auto spawned = spawn_on_pipes(arguments);
    if (!spawned) return spawned.error();
    std::error_code error;
    int pidfd = -1;
    // Without a pidfd the error is kept, but the pipes are still drained and the child reaped
    // before it is returned; entry 2 then stays -1.
    if (watch == ExitWatch::Pidfd && (pidfd = open_pidfd(spawned->pid)) < 0) error = harness::last_os_error();

    // Entry 0 and 1: the output pipes; entry 2: the pidfd. An ended one gets fd -1, which poll
    // passes over.
    pollfd watched[3] = {{spawned->out, POLLIN, 0}, {spawned->err, POLLIN, 0}, {pidfd, POLLIN, 0}};
    BareResult result;
    harness::Bytes* const targets[2] = {&result.stdout_bytes, &result.stderr_bytes};
    std::vector<std::uint8_t> buffer(64 * 1024);
    while (watched[0].fd >= 0 || watched[1].fd >= 0 || watched[2].fd >= 0) {
        // No timeout: poll blocks until a pipe or the pidfd is ready; a hang-up also sets revents,
        // so read_once then sees end of stream.
        if (::poll(watched, 3, -1) < 0) {
            if (errno == EINTR) continue;
            error = harness::last_os_error();
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (watched[i].fd >= 0 && watched[i].revents != 0 && !read_once(watched[i].fd, buffer, *targets[i])) {
                ::close(watched[i].fd);
                watched[i].fd = -1;
            }
        }
        // The pidfd turns readable when the child ends; it is only closed, and the loop goes on
        // until both pipes have ended too.
        if (watched[2].fd >= 0 && watched[2].revents != 0) {
            ::close(watched[2].fd);
            watched[2].fd = -1;
        }
    }
    // After a poll error, whatever is still open is closed here.
    for (const pollfd& entry : watched) {
        if (entry.fd >= 0) ::close(entry.fd);
    }
    int wait_status = 0;
    // The child is reaped even on error, so none is left behind.
    while (::waitpid(spawned->pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (error) return error;
    result.exit_code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return result;
}

namespace {

double cpu_seconds(int who) {
    rusage usage{};
    if (::getrusage(who, &usage) != 0) return 0;
    // Example: 1 s and 250000 µs give 1.25.
    auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

// Only children that have ended and been waited for are counted.
double waited_children_cpu_seconds() { return cpu_seconds(RUSAGE_CHILDREN); }

double own_cpu_seconds() { return cpu_seconds(RUSAGE_SELF); }

// Reads word by word to "VmHWM:", whose next token is kibibytes: 1234 gives 1263616 bytes. Without
// the file, as off Linux, the loop ends at once and gives 0.
std::uint64_t peak_resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmHWM:") {
            std::uint64_t kibibytes = 0;
            status >> kibibytes;
            return kibibytes * 1024;
        }
    }
    return 0;
}

std::uint64_t waited_children_peak_resident_bytes() {
    rusage usage{};
    if (::getrusage(RUSAGE_CHILDREN, &usage) != 0) return 0;
    // The largest single waited-for child, not a sum over them.
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // Linux counts in KiB
}

std::vector<int> pin_to_first_processors(std::size_t count) {
    std::vector<int> taken;
#if defined(__linux__)
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (::sched_getaffinity(0, sizeof mask, &mask) != 0) return taken;
    cpu_set_t narrow;
    CPU_ZERO(&narrow);
    // Takes the lowest-numbered allowed processors; with fewer allowed than `count` it takes them
    // all.
    for (int cpu = 0; cpu < CPU_SETSIZE && taken.size() < count; ++cpu) {
        if (!CPU_ISSET(cpu, &mask)) continue;
        CPU_SET(cpu, &narrow);
        taken.push_back(cpu);
    }
    // Children started later inherit the narrowed mask. A `count` of 0 leaves `narrow` empty,
    // which sched_setaffinity refuses, so the result is empty.
    if (::sched_setaffinity(0, sizeof narrow, &narrow) != 0) taken.clear();
#else
    (void)count;
#endif
    return taken;
}

std::string load_averages() {
    double loads[3] = {};
    // getloadavg returns how many samples it filled; fewer than three counts as unknown.
    if (::getloadavg(loads, 3) != 3) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", loads[0], loads[1], loads[2]);
    return text;
}

}  // namespace golden_live::bench
