// POSIX: mkdtemp(3) for the directory (mode 0700), named after the process and locked with
// flock(2) by its owner, and an openat(2)/unlinkat(2) walk for the removal, so that no path is
// ever resolved through a link planted below the root.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/error.h"
#include "harness/temp_directory.h"
#include "platform/unique_fd.h"

namespace harness {

namespace {

// The system's temporary directory as the environment names it, whether or not it exists: the
// first of TMPDIR, TMP, TEMP and TEMPDIR that is set and not empty, else /tmp. An empty value counts
// as unset, as POSIX has it for TMPDIR and as mktemp(1) and the C library's tmpfile(3) read it.
std::filesystem::path configured_temp_directory() {
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "/tmp";
}

// The configured temporary directory, which must be a directory (a path that names anything else
// is the error of a file that is no directory).
std::filesystem::path temp_directory(std::error_code& error) {
    std::filesystem::path temp = configured_temp_directory();
    if (!std::filesystem::is_directory(temp, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    return temp;
}

}  // namespace

TempDirectoryResult create_private_temp_directory(std::string_view prefix) {
    TempDirectoryResult result;
    std::filesystem::path temp = temp_directory(result.error);
    // A relative temporary directory is taken against the working directory now, so that the
    // new directory's path stays valid for a child that works elsewhere.
    if (!result.error) temp = std::filesystem::absolute(temp, result.error);
    if (result.error) {
        result.error = harness::os_error(result.error.value());
        std::error_code ignored;
        std::filesystem::path named = configured_temp_directory();
        if (!named.empty()) named = std::filesystem::absolute(named, ignored);
        result.path = (named / std::string(prefix)).string() + "XXXXXX";
        return result;
    }
    // The process's id in the name tells a later run whose directory it is (remove_stale_temp_directories).
    const std::string pattern =
        (temp / std::string(prefix)).string() + std::to_string(static_cast<long long>(::getpid())) + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        result.error = harness::last_os_error();
        result.path = (temp / std::string(prefix)).string() + "XXXXXX";
        return result;
    }
    result.path = buffer.data();
    // Locked from its first moment but one; the name's process id covers that moment.
    UniqueFd lock(::open(buffer.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (lock && ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) result.lock = DirectoryLock(lock.release());
    return result;
}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

DirectoryLock::~DirectoryLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

namespace {

// Where a directory lies: its device, and on Linux its mount (a bind mount of a directory of the
// same file system has the device of its source, but a mount of its own), and its permission bits.
struct Place {
    dev_t device = 0;
    std::uint64_t mount = 0;
    bool mount_root = false;
    mode_t mode = 0;
};

// One statx(2) where the system has it, for all of it; fstat(2) otherwise.
bool place_of(int fd, Place& place) {
#if defined(STATX_MNT_ID)
    struct statx extended {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MODE | STATX_MNT_ID, &extended) == 0) {
        place.device = makedev(extended.stx_dev_major, extended.stx_dev_minor);
        if (extended.stx_mask & STATX_MNT_ID) place.mount = extended.stx_mnt_id;
        place.mount_root = (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                           (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
        place.mode = extended.stx_mode;
        return true;
    }
#endif
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    place.device = info.st_dev;
    place.mode = info.st_mode;
    return true;
}

// Whether the directory open as `fd` lies on the file system of the root, and is no mount point in
// it: only then does the removal enter it, as `rm --one-file-system` does. `place` is filled.
bool same_place(int fd, const Place& root, Place& place) {
    return place_of(fd, place) && place.device == root.device && place.mount == root.mount && !place.mount_root;
}

constexpr int elsewhere = -2;

// Opens the directory `name` below `parent` for emptying, never through a link, and makes it
// writable and searchable for its owner where it is not (the tool may have taken those rights
// away). A directory that is not in the root's place is neither changed nor kept open: the answer
// is `elsewhere`. `place` receives the place of the directory opened (with no root, the root's).
int open_for_removal(int parent, const char* name, const Place* root, Place& place) {
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd fd(::openat(parent, name, flags));
#if defined(O_PATH)
    if (!fd && errno == EACCES) {
        // No read right: change the mode of the very directory that O_PATH opened.
        UniqueFd handle(::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (handle) {
            if (root != nullptr && !same_place(handle.get(), *root, place)) return elsewhere;
            std::string proc = "/proc/self/fd/" + std::to_string(handle.get());
            if (::chmod(proc.c_str(), S_IRWXU) == 0) fd = UniqueFd(::openat(parent, name, flags));
        }
    }
#endif
    if (!fd) return -1;
    if (root != nullptr ? !same_place(fd.get(), *root, place) : !place_of(fd.get(), place)) {
        return root != nullptr ? elsewhere : -1;
    }
    if ((place.mode & S_IRWXU) != S_IRWXU) ::fchmod(fd.get(), S_IRWXU);
    return fd.release();
}

// An entry of a directory: its name and whether it is known to be a directory, known to be
// something else, or unknown (a file system that gives no type in its listing).
struct Entry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
};

// The entries of the directory open as `fd` but "." and "..". On Linux straight from getdents64(2),
// whose records carry the type, through `buffer` (one for the whole walk: a deep tree costs no
// stack for it); fdopendir(3) would first check the descriptor with fstat and fcntl, and change
// nothing.
bool list_entries(int fd, std::vector<char>& buffer, std::vector<Entry>& entries) {
    const auto take = [&](const char* name, unsigned char type) {
        const std::string_view view = name;
        if (view != "." && view != "..") entries.push_back({std::string(view), type});
    };
#if defined(__linux__)
    while (true) {
        const ssize_t count = ::getdents64(fd, buffer.data(), buffer.size());
        if (count < 0) return !entries.empty();
        if (count == 0) return true;
        for (ssize_t at = 0; at < count;) {
            const auto* record = reinterpret_cast<const dirent64*>(buffer.data() + at);
            take(record->d_name, record->d_type);
            at += record->d_reclen;
        }
    }
#else
    (void)buffer;
    DIR* dir = ::fdopendir(::dup(fd));
    if (dir == nullptr) return false;
    while (const dirent* entry = ::readdir(dir)) take(entry->d_name, entry->d_type);
    ::closedir(dir);
    return true;
#endif
}

// The type of `name` below `fd` without following a link, for an entry listed without one.
unsigned char type_of(int fd, const char* name) {
    struct stat info {};
    if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    return S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
}

// What a removal carries down the tree: the root's place, the listing buffer, and what is left.
struct Walk {
    Place root;
    std::vector<char> buffer = std::vector<char>(16384);
    std::vector<std::filesystem::path> left;
};

// Empties the directory open as `dir_fd` (which it takes over, at `path`), depth first, and adds
// to `walk.left` what it leaves alone.
void remove_contents(int dir_fd, const std::filesystem::path& path, Walk& walk) {
    const UniqueFd fd(dir_fd);
    std::vector<Entry> entries;
    list_entries(fd.get(), walk.buffer, entries);
    for (Entry& entry : entries) {
        const char* name = entry.name.c_str();
        if (entry.type == DT_UNKNOWN) entry.type = type_of(fd.get(), name);
        // Files and links of every kind go with unlinkat; a link is never followed. An entry
        // that became a directory since it was listed fails with EISDIR (EPERM on some systems)
        // and is emptied below.
        if (entry.type != DT_DIR) {
            if (::unlinkat(fd.get(), name, 0) == 0) continue;
            if (errno != EISDIR && errno != EPERM) continue;
        }
        Place place;
        const int child = open_for_removal(fd.get(), name, &walk.root, place);
        if (child == elsewhere) walk.left.push_back(path / entry.name);
        if (child < 0) {
            // Listed as a directory but something else by now (or gone): a file goes with unlinkat.
            if (child == -1 && errno == ENOTDIR) ::unlinkat(fd.get(), name, 0);
            continue;
        }
        remove_contents(child, path / entry.name, walk);
        ::unlinkat(fd.get(), name, AT_REMOVEDIR);
    }
}

}  // namespace

std::vector<std::filesystem::path> remove_tree(const std::filesystem::path& root) noexcept {
    std::vector<std::filesystem::path> left;
    try {
        Walk walk;
        const int fd = open_for_removal(AT_FDCWD, root.c_str(), nullptr, walk.root);
        if (fd < 0) {
            ::unlink(root.c_str());
            return left;
        }
        remove_contents(fd, root, walk);
        ::rmdir(root.c_str());
        left = std::move(walk.left);
    } catch (...) {
        // Out of memory while listing names: leave the rest behind.
    }
    return left;
}

namespace {

// The process id in a name of the form `<prefix>.<pid>-<six characters>`; none for any other name.
std::optional<pid_t> maker_of(std::string_view name) {
    constexpr std::size_t suffix = 6;
    if (name.size() < suffix + 4 || name[name.size() - suffix - 1] != '-') return std::nullopt;
    const std::string_view head = name.substr(0, name.size() - suffix - 1);
    const std::size_t dot = head.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == head.size()) return std::nullopt;
    const std::string_view digits = head.substr(dot + 1);
    if (digits.size() > 9) return std::nullopt;
    pid_t pid = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        pid = pid * 10 + (c - '0');
    }
    if (pid <= 0) return std::nullopt;
    return pid;
}

// Whether the process `pid` may still run: one of another user answers EPERM.
bool process_runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

StaleRemoval remove_stale_temp_directories() noexcept {
    StaleRemoval removal;
    try {
        std::error_code error;
        removal.temp = temp_directory(error);
        if (error) return removal;
        removal.temp = std::filesystem::absolute(removal.temp, error);
        if (error) return removal;
        const UniqueFd temp_fd(::open(removal.temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!temp_fd) return removal;
        std::vector<char> buffer(16384);
        std::vector<Entry> entries;
        list_entries(temp_fd.get(), buffer, entries);
        const uid_t user = ::geteuid();
        for (const Entry& entry : entries) {
            if (entry.type != DT_DIR && entry.type != DT_UNKNOWN) continue;
            const auto pid = maker_of(entry.name);
            if (!pid || process_runs(*pid)) continue;
            // Opened without following a link, and only then looked at, so that what is checked is
            // what is locked and removed.
            const UniqueFd fd(
                ::openat(temp_fd.get(), entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat info {};
            if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != user) continue;
            // A live owner in another process namespace that shares this directory holds the lock.
            if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
            remove_tree(removal.temp / entry.name);
            ++removal.removed;
        }
    } catch (...) {
        // Out of memory while listing names: leave the rest for a later run.
    }
    return removal;
}

}  // namespace harness
