// POSIX: the bytes go to an unnamed file (Linux's O_TMPFILE), which linkat(2) names beside the
// target only once it is whole and flushed, and rename(2) moves over the target at once; a killed
// writer leaves nothing then, short of the moment between those two calls. Where there is no
// O_TMPFILE the file is named from its creation. Either way the writer holds an flock(2) lock on
// it, and a later replacement removes a "<name>.new-<pid>-<n>" that nobody holds and whose process
// is gone.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "harness/error.h"
#include "platform/atomic_file.h"
#include "platform/atomic_file_steps.h"

namespace harness {
namespace {

using namespace platform;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

std::error_code write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return last_os_error();
        }
        if (count == 0) return make_error_code(HarnessErrc::WriteZero);
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return {};
}

// Whether the process `pid` runs on this machine (or might: one of another user answers EPERM).
bool process_runs(std::uint64_t pid) {
    if (pid == 0 || pid != static_cast<std::uint64_t>(static_cast<pid_t>(pid))) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Removes the temporary files of earlier replacements of `file` whose writers ended without
// cleaning up. Stale is what no writer holds locked (a writer holds its lock from before the name
// exists, or from right after it made the name) and whose writer's process, named in it, is gone:
// the second rule covers the moment between a named creation and its lock.
void remove_stale_temp_files(const std::filesystem::path& file) {
    const std::string prefix = temp_prefix(file).native();
    std::filesystem::path directory = file.parent_path();
    if (directory.empty()) directory = ".";
    Fd dir_fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir_fd) return;
    DIR* dir = ::fdopendir(dir_fd.get());
    if (dir == nullptr) return;
    dir_fd.release();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.substr(0, prefix.size()) != prefix) continue;
        const auto pid = writer_of(std::string(name.substr(prefix.size())));
        if (!pid || process_runs(*pid)) continue;
        Fd candidate(::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (!candidate || ::fstat(candidate.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (::flock(candidate.get(), LOCK_EX | LOCK_NB) != 0) continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// An unnamed file in `directory` open for writing, or -1 where the system or file system has none.
int open_unnamed(const std::filesystem::path& directory) {
#if defined(O_TMPFILE)
    return ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    (void)directory;
    return -1;
#endif
}

// Gives the unnamed file `fd` the name `temp`: through /proc, which any process may, else with
// AT_EMPTY_PATH, which needs a privilege on older kernels.
std::error_code link_unnamed(int fd, const std::filesystem::path& temp) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
    if (errno == EEXIST) return last_os_error();
#if defined(AT_EMPTY_PATH)
    if (::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0) return {};
#endif
    return last_os_error();
}

// Flushes the directory's entries, so that the rename outlasts a crash of the machine.
void flush_directory(const std::filesystem::path& directory) {
    Fd fd(::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

// Gives the new file `fd` what it keeps of the replaced file `existing`: its owner and group where
// this process may give them, else the ones it may (the group alone, say), and its permission
// bits without the setuid, setgid and sticky bits. Changing the owner first: fchown(2) clears
// those bits anyway. `notes` is told what was not kept.
std::error_code keep_owner_and_mode(int fd, const struct stat& existing, ReplaceNotes& notes) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) return last_os_error();
    if (made.st_uid != existing.st_uid || made.st_gid != existing.st_gid) {
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            notes.owner_error = last_os_error();
            // The group alone, where this user belongs to it.
            if (made.st_gid != existing.st_gid && ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0) {
                notes.owner_error = last_os_error();
            }
        }
    }
    notes.dropped_mode_bits = static_cast<unsigned>(existing.st_mode & 07000);
    if (::fchmod(fd, existing.st_mode & 0777) != 0) return last_os_error();
    return {};
}

// Fills the open file `fd` with `bytes`, gives it what it keeps of `existing` (the target; null
// leaves a new file's defaults) and flushes it.
std::error_code fill(int fd, std::string_view bytes, const struct stat* existing, ReplaceNotes& notes) {
    if (existing != nullptr) {
        if (auto error = keep_owner_and_mode(fd, *existing, notes)) return error;
    }
    if (auto error = write_all(fd, bytes)) return error;
    if (::fsync(fd) != 0) return last_os_error();
    return {};
}

// Renames `temp` over `file`; on failure removes `temp`.
std::error_code move_over(const std::filesystem::path& temp, const std::filesystem::path& file,
                          TempFileWatcher* watcher) {
    return watched(watcher, NameChange::Disappear, temp, [&]() -> std::error_code {
        if (::rename(temp.c_str(), file.c_str()) == 0) return {};
        const std::error_code error = last_os_error();
        ::unlink(temp.c_str());
        return error;
    });
}

}  // namespace

std::error_code replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                        TempFileWatcher* watcher, const ReplaceOptions& options, ReplaceNotes* notes) {
    ReplaceNotes unread;
    ReplaceNotes& told = notes != nullptr ? *notes : unread;
    told = {};
    std::error_code error;
    const std::filesystem::path file = resolve_links(target, error);
    if (error) return error;
    struct stat existing {};
    const bool exists = ::stat(file.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    if (exists && existing.st_nlink > 1 && options.refuse_hard_links) return make_error_code(HarnessErrc::HardLinked);
    const struct stat* keep = exists ? &existing : nullptr;
    const std::filesystem::path directory = file.parent_path();
    remove_stale_temp_files(file);

    // Unnamed: nothing to see until the whole file is flushed.
    if (Fd unnamed{open_unnamed(directory.empty() ? "." : directory)}) {
        // Locked before it has a name, so that no later replacement takes it for stale.
        if (::flock(unnamed.get(), LOCK_EX) != 0) return last_os_error();
        if ((error = fill(unnamed.get(), bytes, keep, told))) return error;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path temp = next_temp_name(file);
            error = watched(watcher, NameChange::Appear, temp, [&] { return link_unnamed(unnamed.get(), temp); });
            if (error == std::error_code(EEXIST, std::system_category())) continue;
            if (error) break;  // a system that cannot name it: write a named file instead
            if ((error = move_over(temp, file, watcher))) return error;
            flush_directory(directory);
            return {};
        }
    }

    // Named from the start, and locked right after.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path temp = next_temp_name(file);
        int fd = -1;
        error = watched(watcher, NameChange::Appear, temp, [&]() -> std::error_code {
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            return fd < 0 ? last_os_error() : std::error_code();
        });
        if (error == std::error_code(EEXIST, std::system_category())) continue;
        if (error) return error;
        Fd named(fd);
        if (::flock(named.get(), LOCK_EX) != 0 || (error = fill(named.get(), bytes, keep, told))) {
            if (!error) error = last_os_error();
            const auto ignored = watched(watcher, NameChange::Disappear, temp, [&]() -> std::error_code {
                ::unlink(temp.c_str());
                return {};
            });
            (void)ignored;
            return error;
        }
        if ((error = move_over(temp, file, watcher))) return error;
        flush_directory(directory);
        return {};
    }
    return error;
}

}  // namespace harness
