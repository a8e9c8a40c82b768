// POSIX: the end-to-end tests' program runner, streamed reader and scratch directory.
#include "suite_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

// The process's inherited environment, which is read when building the child's environment.
extern char** environ;

namespace golden_live::end_to_end {
namespace {

// Variables whose names begin with GOLDEN_TEST_, and KRO_BINARY itself, are dropped from what the
// child inherits, so only the test's overrides can set them.
bool is_controlled(std::string_view entry) {
    return entry.starts_with("GOLDEN_TEST_") || entry.starts_with("KRO_BINARY=");
}

// Builds NAME=value entries in two passes: first the inherited entries, minus any controlled or
// overridden ones, then the overrides. An override is skipped when a later one has the same name,
// so {A, 1}, {A, 2} yields only A=2.
std::vector<std::string> environment_entries(const Environment& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        bool overridden = false;
        for (const auto& [name, value] : overrides) {
            // Matching on name plus "=" keeps an override of PATH from dropping an entry such as
            // PATHEXT.
            if (text.starts_with(name + "=")) overridden = true;
        }
        if (!overridden && !is_controlled(text)) entries.emplace_back(text);
    }
    // A later override of the same name wins.
    for (std::size_t i = 0; i < overrides.size(); ++i) {
        bool replaced = false;
        for (std::size_t later = i + 1; later < overrides.size(); ++later) {
            if (overrides[later].first == overrides[i].first) replaced = true;
        }
        if (!replaced) entries.push_back(overrides[i].first + "=" + overrides[i].second);
    }
    return entries;
}

// The pointers point into `texts`, which must stay alive and unresized until the spawn. The
// trailing null ends the array as posix_spawn expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Starts the program with standard input from the null device and standard output (and, when
// `err_fd` is not negative, standard error) on the given descriptors; -1 when it cannot start.
int spawn(const std::vector<std::string>& arguments, const Environment& environment, int out_fd, int err_fd,
          const char* err_path) {
    // The copies give posix_spawn mutable char buffers without touching the caller's vectors.
    std::vector<std::string> argument_texts = arguments;
    std::vector<std::string> environment_texts = environment_entries(environment);
    std::vector<char*> argv = pointers(argument_texts);
    std::vector<char*> envp = pointers(environment_texts);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With standard input on /dev/null, a child that reads input sees end-of-file at once instead
    // of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    if (err_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    } else {
        // With no descriptor given, the child opens err_path itself, truncating it and creating it
        // with mode 0600.
        posix_spawn_file_actions_addopen(&actions, 2, err_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t process_id = -1;
    // argv[0] is used as the path because posix_spawn, unlike posix_spawnp, does not search PATH.
    // A nonzero status means nothing started, and -1 is returned.
    int status = posix_spawn(&process_id, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return status == 0 ? process_id : -1;
}

int wait_for(int process_id) {
    int status = 0;
    while (::waitpid(process_id, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ProgramRun run_program(const std::vector<std::string>& arguments, const Environment& environment) {
    int out_pipe[2];
    int err_pipe[2];
    // O_CLOEXEC keeps the pipe ends out of the child except through the dup2 actions, so the
    // parent's reads see end-of-file once the child exits.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return {};
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return {};
    }
    int process_id = spawn(arguments, environment, out_pipe[1], err_pipe[1], nullptr);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ProgramRun run;
    pollfd streams[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open_streams = 2;
    // When spawn failed, process_id is -1, the loop is skipped and exit_code stays -1.
    while (process_id > 0 && open_streams > 0) {
        // Both pipes are polled without a timeout, so a child filling one pipe is never stuck
        // while the parent blocks reading the other.
        if (::poll(streams, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) continue;
            char buffer[65536];
            ssize_t count = ::read(streams[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                streams[i].fd = -1;
                --open_streams;
            }
        }
    }
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    // The wait comes only after both streams have closed.
    if (process_id > 0) run.exit_code = wait_for(process_id);
    return run;
}

StreamedProgram::StreamedProgram(const std::vector<std::string>& arguments, const Environment& environment,
                                 const std::filesystem::path& error_file) {
    int out_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return;
    // Standard error goes straight to a file opened by the child, so only standard output needs to
    // be read.
    process_id_ = spawn(arguments, environment, out_pipe[1], -1, error_file.c_str());
    ::close(out_pipe[1]);
    out_fd_ = out_pipe[0];
}

StreamedProgram::StreamedProgram(StreamedProgram&& other) noexcept
    : process_id_(other.process_id_),
      out_fd_(other.out_fd_),
      pending_(std::move(other.pending_)),
      ended_(other.ended_) {
    // The moved-from object ends up with nothing to read or wait for, so its destructor's finish
    // returns -1 at once.
    other.process_id_ = -1;
    other.out_fd_ = -1;
}

StreamedProgram::~StreamedProgram() { finish(); }

// pending_ keeps bytes read beyond the last returned line. For example, with pending_ "a\nb", the
// first call returns "a\n" and keeps "b".
std::optional<std::string> StreamedProgram::next_line() {
    while (true) {
        std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end + 1);
            pending_.erase(0, end + 1);
            return line;
        }
        // Once the stream has ended or never opened, no more reads are attempted and only what is
        // left in pending_ can be returned.
        if (ended_ || out_fd_ < 0) break;
        char buffer[4096];
        ssize_t count = ::read(out_fd_, buffer, sizeof buffer);
        if (count > 0) {
            pending_.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            ended_ = true;
        }
    }
    // The unterminated rest is returned once; every later call gets nullopt.
    if (pending_.empty()) return std::nullopt;
    std::string rest = std::move(pending_);
    pending_.clear();
    return rest;
}

int StreamedProgram::finish() {
    // Drains standard output before waiting, so a child blocked writing to a full pipe can still
    // run to its end.
    while (next_line()) {
    }
    close_fd(out_fd_);
    int exit_code = process_id_ > 0 ? wait_for(process_id_) : -1;
    // Resetting the id means a second call, such as the one from the destructor, does not wait
    // again and returns -1.
    process_id_ = -1;
    return exit_code;
}

ScratchDirectory::ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "golden_live_e2e_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so pattern then holds the created path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot create a scratch directory");
    }
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    // The path is empty after a move, and nothing is removed then.
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace golden_live::end_to_end
