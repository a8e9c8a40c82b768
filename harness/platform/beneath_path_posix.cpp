// POSIX: each name is looked at with fstatat(AT_SYMLINK_NOFOLLOW) in a directory held open, and
// each directory is entered with openat(O_DIRECTORY | O_NOFOLLOW), so that no name is resolved by
// the system past a link that was not checked. Reads open the last name with O_NOFOLLOW and
// O_NONBLOCK once it was seen to be a regular file, and check that the file opened is that one. On
// Linux openat2(2) with RESOLVE_BENEATH opens what is read where the kernel has it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <system_error>
#include <vector>

#include "harness/text.h"
#include "platform/beneath_path.h"
#include "platform/path_names.h"
#include "platform/unique_fd.h"

#if defined(__linux__)
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

namespace harness::platform {
namespace {

using harness::UniqueFd;

// As many as Linux follows in one path lookup.
constexpr int most_links = 40;

harness::Error problem(BeneathErrc kind, std::string reason) {
    return harness::Error(make_error_code(kind), std::move(reason));
}

harness::Error system_problem(int error) {
    return problem(error == ENOENT ? BeneathErrc::Missing : BeneathErrc::System,
                   "cannot be opened: " + std::generic_category().message(error));
}

// What a file that is not a regular one is, for messages.
std::string kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

harness::Error not_regular(mode_t mode) {
    return problem(BeneathErrc::NotRegular, "is " + kind_of(mode) + ", not a regular file");
}

// Where a walk ended: the directory that holds the last name, held open, and that name's status.
struct WalkEnd {
    std::vector<std::string> names;  // below the root, the last one included
    UniqueFd directory;              // the directory that holds the last name
    bool exists = false;
    struct stat status {};
};

harness::Expected<WalkEnd> walk(const std::filesystem::path& root, std::string_view below) {
    UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd) return system_problem(errno);
    std::vector<UniqueFd> directories;  // directories[i] holds names[i]; directories[0] is the root
    directories.push_back(std::move(root_fd));
    std::vector<std::string> names;
    std::deque<std::string> pending = split_names(below, "/");
    int links = 0;
    std::string last_link;
    while (!pending.empty()) {
        const std::string name = std::move(pending.front());
        pending.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            if (names.empty()) {
                return problem(BeneathErrc::Outside,
                               "leads outside the case directory through the link " + harness::quoted_text(last_link));
            }
            names.pop_back();
            directories.pop_back();
            continue;
        }
        const int directory = directories.back().get();
        struct stat status {};
        if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            if (error == ENOENT && pending.empty()) {
                WalkEnd end;
                end.names = std::move(names);
                end.names.push_back(name);
                end.directory = std::move(directories.back());
                return end;
            }
            return system_problem(error);
        }
        if (S_ISLNK(status.st_mode)) {
            last_link = joined_names(names, name);
            if (++links > most_links) {
                return problem(BeneathErrc::System, "passes more than 40 links");
            }
            std::vector<char> text(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 0) + 4096);
            const ssize_t length = ::readlinkat(directory, name.c_str(), text.data(), text.size());
            if (length < 0) return system_problem(errno);
            // A text that fills the buffer may have been cut: the link changed since fstatat.
            if (static_cast<std::size_t>(length) == text.size()) return system_problem(ENAMETOOLONG);
            const std::string_view target(text.data(), static_cast<std::size_t>(length));
            if (target.empty() || target.front() == '/') {
                return problem(BeneathErrc::Outside, "leads outside the case directory through the link " +
                                                         harness::quoted_text(last_link) + ", which is absolute");
            }
            std::deque<std::string> more = split_names(target, "/");
            pending.insert(pending.begin(), more.begin(), more.end());
            continue;
        }
        if (S_ISDIR(status.st_mode) && !pending.empty()) {
            UniqueFd entered(::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!entered) return system_problem(errno);
            names.push_back(name);
            directories.push_back(std::move(entered));
            continue;
        }
        if (!pending.empty()) return system_problem(ENOTDIR);
        WalkEnd end;
        end.names = std::move(names);
        end.names.push_back(name);
        end.directory = std::move(directories.back());
        end.exists = true;
        end.status = status;
        return end;
    }
    // The names ended on a directory that a link's ".." stepped back to, or on the root.
    return problem(BeneathErrc::NotRegular, "is a directory, not a regular file");
}

// Reads at most `limit` bytes from a regular file opened for reading; TooLarge past them.
harness::Expected<std::string> read_bounded(int fd, std::size_t limit) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return system_problem(errno);
    if (!S_ISREG(status.st_mode)) return not_regular(status.st_mode);
    const auto too_large = [limit] {
        return problem(BeneathErrc::TooLarge, "holds more than " + std::to_string(limit) + " bytes");
    };
    if (static_cast<std::uint64_t>(status.st_size) > limit) return too_large();
    std::string bytes;
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return system_problem(errno);
        }
        if (got == 0) return bytes;
        if (bytes.size() + static_cast<std::size_t>(got) > limit) return too_large();
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

constexpr int read_flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Opens a regular file after the walk: the last name without following it, checked to be the file
// the walk saw.
harness::Expected<std::string> read_after_walk(const std::filesystem::path& root, std::string_view below,
                                               std::size_t limit) {
    auto walked = walk(root, below);
    if (!walked) return std::move(walked).error();
    WalkEnd& end = *walked;
    if (!end.exists) return system_problem(ENOENT);
    if (!S_ISREG(end.status.st_mode)) return not_regular(end.status.st_mode);
    UniqueFd file(::openat(end.directory.get(), end.names.back().c_str(), read_flags | O_NOFOLLOW));
    if (!file) return system_problem(errno);
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) return system_problem(errno);
    if (opened.st_dev != end.status.st_dev || opened.st_ino != end.status.st_ino) {
        return problem(BeneathErrc::System, "changed while it was opened");
    }
    return read_bounded(file.get(), limit);
}

#if defined(__linux__)
// openat2 with RESOLVE_BENEATH: the kernel follows the links and refuses any that leave the root,
// or an absolute one. First with O_PATH, which opens nothing for reading, to see what the file is;
// then for reading, checked to be that file. None when the kernel lacks openat2 or refuses its
// use (a seccomp filter); the caller then walks.
std::optional<harness::Expected<std::string>> read_with_openat2(const std::filesystem::path& root,
                                                                std::string_view below, std::size_t limit) {
    UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd) return system_problem(errno);
    const std::string path(below);
    const auto open_below = [&](std::uint64_t flags) {
        struct open_how how {};
        how.flags = flags;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        return UniqueFd(static_cast<int>(::syscall(SYS_openat2, root_fd.get(), path.c_str(), &how, sizeof how)));
    };
    UniqueFd seen = open_below(O_PATH | O_CLOEXEC);
    if (!seen) {
        const int error = errno;
        if (error == ENOSYS || error == EPERM || error == EINVAL || error == E2BIG) return std::nullopt;
        // The walk names the link that leaves the root.
        if (error == EXDEV || error == ELOOP) return read_after_walk(root, below, limit);
        return system_problem(error);
    }
    struct stat status {};
    if (::fstat(seen.get(), &status) != 0) return system_problem(errno);
    if (!S_ISREG(status.st_mode)) return not_regular(status.st_mode);
    UniqueFd file = open_below(read_flags);
    if (!file) return system_problem(errno);
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) return system_problem(errno);
    if (opened.st_dev != status.st_dev || opened.st_ino != status.st_ino) {
        return problem(BeneathErrc::System, "changed while it was opened");
    }
    return read_bounded(file.get(), limit);
}
#else
std::optional<harness::Expected<std::string>> read_with_openat2(const std::filesystem::path&, std::string_view,
                                                                std::size_t) {
    return std::nullopt;
}
#endif

}  // namespace

harness::Expected<BeneathTarget> resolve_beneath(const std::filesystem::path& root, std::string_view below) {
    auto walked = walk(root, below);
    if (!walked) return std::move(walked).error();
    const WalkEnd& end = *walked;
    BeneathTarget target;
    target.path = root;
    for (const std::string& name : end.names) target.path /= name;
    target.exists = end.exists;
    target.regular = end.exists && S_ISREG(end.status.st_mode);
    return target;
}

harness::Expected<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return system_problem(errno);
    if (!S_ISREG(status.st_mode)) return not_regular(status.st_mode);
    UniqueFd file(::open(path.c_str(), read_flags));
    if (!file) return system_problem(errno);
    return read_bounded(file.get(), limit);
}

harness::Expected<std::string> read_beneath(const std::filesystem::path& root, std::string_view below,
                                            std::size_t limit, BeneathResolution resolution) {
    if (resolution == BeneathResolution::Best) {
        if (auto read = read_with_openat2(root, below, limit)) return std::move(*read);
    }
    return read_after_walk(root, below, limit);
}

}  // namespace harness::platform
