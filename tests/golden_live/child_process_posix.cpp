// POSIX: posix_spawn(3) with three O_CLOEXEC pipes, so that a child inherits exactly its own three
// pipe ends even while other threads start children of their own; every descriptor from 3 up is
// closed in the child (glibc's posix_spawn_file_actions_addclosefrom_np).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "harness/error.h"
#include "tests/golden_live/child_process.h"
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

// Reads until end of stream, keeping at most `limit` bytes and dropping the rest. A read error
// drops what was kept and closes the pipe, so the child is not left blocked on a full pipe.
//
// Reads land in one small buffer that stays in the cache and mapped, and are then copied to the
// collector: reading straight into fresh collector memory takes its page faults inside read(2),
// while the kernel holds the pipe and the writing tool waits, and costs more than the copy.
DrainedStream drain(UniqueFd fd, std::size_t limit) {
    constexpr std::size_t buffer_size = std::size_t{1} << 16;
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(buffer_size);
    StreamCollector collector(limit);
    for (;;) {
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

    // The harness ignores SIGPIPE for itself; the child starts with default dispositions and
    // an empty signal mask, as a program started from a shell would.
    SpawnAttributes attributes;
    sigset_t defaults;
    sigset_t empty;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::sigemptyset(&empty);
    status = ::posix_spawnattr_setsigdefault(attributes.get(), &defaults);
    if (status == 0) status = ::posix_spawnattr_setsigmask(attributes.get(), &empty);
    if (status == 0) {
        status = ::posix_spawnattr_setflags(attributes.get(),
                                            POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    if (status != 0) return harness::os_error(status);

    std::vector<std::string> arguments = request.arguments;
    std::vector<char*> argv = pointers(arguments);
    std::vector<std::string> environment = child_environment(request);
    std::vector<char*> envp = pointers(environment);

    pid_t pid = 0;
    status = ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(),
                           envp.data());
    if (status != 0) return harness::os_error(status);

    // The child holds its own copies now.
    input->read_end.reset();
    output->write_end.reset();
    errors->write_end.reset();

    DrainedStream out_bytes;
    DrainedStream err_bytes;
    std::error_code wait_error;
    int wait_status = 0;
    {
        std::jthread out_reader([&out_bytes, &request, fd = std::move(output->read_end)]() mutable {
            out_bytes = drain(std::move(fd), request.output_limit);
        });
        std::jthread err_reader([&err_bytes, &request, fd = std::move(errors->read_end)]() mutable {
            err_bytes = drain(std::move(fd), request.output_limit);
        });
        input->write_end.reset();
        while (::waitpid(pid, &wait_status, 0) < 0) {
            if (errno != EINTR) {
                wait_error = harness::last_os_error();
                break;
            }
        }
    }  // both readers are joined here
    if (wait_error) return wait_error;

    ChildResult result;
    result.exit_code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    result.stdout_bytes = std::move(out_bytes.bytes);
    result.stderr_bytes = std::move(err_bytes.bytes);
    result.stdout_over_limit = out_bytes.over_limit;
    result.stderr_over_limit = err_bytes.over_limit;
    return result;
}

}  // namespace golden_live
