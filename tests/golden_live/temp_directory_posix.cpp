// POSIX: mkdtemp(3) for the directory (mode 0700) and an openat(2)/unlinkat(2) walk for the
// removal, so that no path is ever resolved through a link planted below the root.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness/error.h"
#include "tests/golden_live/temp_directory.h"
#include "tests/golden_live/unique_fd.h"

namespace golden_live {

namespace {

// The directory that std::filesystem::temp_directory_path() reads from the environment, whether
// or not it exists: the first of TMPDIR, TMP, TEMP and TEMPDIR that is set, else /tmp.
std::filesystem::path configured_temp_directory() {
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        if (const char* value = std::getenv(name)) return value;
    }
    return "/tmp";
}

}  // namespace

TempDirectoryResult create_private_temp_directory(std::string_view prefix) {
    TempDirectoryResult result;
    std::filesystem::path temp = std::filesystem::temp_directory_path(result.error);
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

// Opens the directory `name` below `parent` for emptying, never through a link, and makes it
// writable and searchable for its owner (the tool may have taken those rights away).
int open_for_removal(int parent, const char* name) {
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, name, flags);
#if defined(O_PATH)
    if (fd < 0 && errno == EACCES) {
        // No read right: change the mode of the very directory that O_PATH opened.
        UniqueFd handle(::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (handle) {
            std::string proc = "/proc/self/fd/" + std::to_string(handle.get());
            if (::chmod(proc.c_str(), S_IRWXU) == 0) fd = ::openat(parent, name, flags);
        }
    }
#endif
    if (fd >= 0) ::fchmod(fd, S_IRWXU);
    return fd;
}

// Empties the directory open as `dir_fd` (which it takes over), depth first.
void remove_contents(int dir_fd) {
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
        int child = open_for_removal(fd, name.c_str());
        if (child < 0) continue;
        remove_contents(child);
        ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
    ::closedir(dir);
}

}  // namespace

void remove_tree(const std::filesystem::path& root) noexcept {
    try {
        int fd = open_for_removal(AT_FDCWD, root.c_str());
        if (fd < 0) {
            ::unlink(root.c_str());
            return;
        }
        remove_contents(fd);
        ::rmdir(root.c_str());
    } catch (...) {
        // Out of memory while listing names: leave the rest behind.
    }
}

}  // namespace golden_live
