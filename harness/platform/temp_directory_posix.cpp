// POSIX: mkdtemp(3) for the directory (mode 0700) and an openat(2)/unlinkat(2) walk for the
// removal, so that no path is ever resolved through a link planted below the root.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness/error.h"
#include "harness/temp_directory.h"
#include "harness/platform/unique_fd.h"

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
    std::string pattern = (temp / std::string(prefix)).string() + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        result.error = harness::last_os_error();
        result.path = pattern;
        return result;
    }
    result.path = buffer.data();
    return result;
}

namespace {

// Where a directory lies: its device, and on Linux its mount (a bind mount of a directory of the
// same file system has the device of its source, but a mount of its own).
struct Place {
    dev_t device = 0;
    std::uint64_t mount = 0;
    bool mount_root = false;
};

bool place_of(int fd, Place& place) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    place.device = info.st_dev;
#if defined(STATX_MNT_ID)
    struct statx extended {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &extended) == 0) {
        if (extended.stx_mask & STATX_MNT_ID) place.mount = extended.stx_mnt_id;
        place.mount_root = (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                           (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
#endif
    return true;
}

// Whether the directory open as `fd` lies on the file system of the root, and is no mount point in
// it: only then does the removal enter it, as `rm --one-file-system` does.
bool same_place(int fd, const Place& root) {
    Place place;
    return place_of(fd, place) && place.device == root.device && place.mount == root.mount && !place.mount_root;
}

constexpr int elsewhere = -2;

// Opens the directory `name` below `parent` for emptying, never through a link, and makes it
// writable and searchable for its owner (the tool may have taken those rights away). A directory
// that is not in the root's place is neither changed nor kept open: the answer is `elsewhere`.
int open_for_removal(int parent, const char* name, const Place* root) {
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd fd(::openat(parent, name, flags));
#if defined(O_PATH)
    if (!fd && errno == EACCES) {
        // No read right: change the mode of the very directory that O_PATH opened.
        UniqueFd handle(::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (handle) {
            if (root != nullptr && !same_place(handle.get(), *root)) return elsewhere;
            std::string proc = "/proc/self/fd/" + std::to_string(handle.get());
            if (::chmod(proc.c_str(), S_IRWXU) == 0) fd = UniqueFd(::openat(parent, name, flags));
        }
    }
#endif
    if (!fd) return -1;
    if (root != nullptr && !same_place(fd.get(), *root)) return elsewhere;
    ::fchmod(fd.get(), S_IRWXU);
    return fd.release();
}

// Empties the directory open as `dir_fd` (which it takes over, at `path`), depth first, and adds
// to `left` what it leaves alone.
void remove_contents(int dir_fd, const std::filesystem::path& path, const Place& root,
                     std::vector<std::filesystem::path>& left) {
    DIR* dir = ::fdopendir(dir_fd);
    if (dir == nullptr) {
        ::close(dir_fd);
        return;
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    int fd = ::dirfd(dir);
    for (const std::string& name : names) {
        // Files and links of every kind go with unlinkat; a link is never followed.
        if (::unlinkat(fd, name.c_str(), 0) == 0) continue;
        int child = open_for_removal(fd, name.c_str(), &root);
        if (child == elsewhere) left.push_back(path / name);
        if (child < 0) continue;
        remove_contents(child, path / name, root, left);
        ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
    ::closedir(dir);
}

}  // namespace

std::vector<std::filesystem::path> remove_tree(const std::filesystem::path& root) noexcept {
    std::vector<std::filesystem::path> left;
    try {
        int fd = open_for_removal(AT_FDCWD, root.c_str(), nullptr);
        if (fd < 0) {
            ::unlink(root.c_str());
            return left;
        }
        Place place;
        if (!place_of(fd, place)) {
            ::close(fd);
            return left;
        }
        remove_contents(fd, root, place, left);
        ::rmdir(root.c_str());
    } catch (...) {
        // Out of memory while listing names: leave the rest behind.
    }
    return left;
}

}  // namespace harness
