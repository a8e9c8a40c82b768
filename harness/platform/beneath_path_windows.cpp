// Windows: each name is looked at with its attributes; a reparse point is opened as itself
// (FILE_FLAG_OPEN_REPARSE_POINT) and followed only when it is a symbolic link with a relative text
// (SYMLINK_FLAG_RELATIVE); junctions, absolute links and other reparse points are not followed.
// Reads open the last name as itself too, and read it only when it is a regular disk file.
#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness/error.h"
#include "harness/text.h"
#include "platform/beneath_path.h"
#include "platform/path_names.h"
#include "platform/unique_handle.h"
#include "platform/wide_text.h"

namespace harness::platform {
namespace {

using harness::UniqueHandle;

// The walk stops at the forty-first link it meets, counting every reparse point on the way,
// junctions included, and reports System with a message that names that limit.
constexpr int most_links = 40;
constexpr ULONG symlink_flag_relative = 1;  // SYMLINK_FLAG_RELATIVE of the reparse data

// The symbolic link form of REPARSE_DATA_BUFFER (its declaration is in the driver kit's headers).
struct SymlinkReparseData {
    // The fields up to `flags` are the fixed header, which link_text copies out of the reply on
    // its own; the names that follow it are read straight from the reply buffer.
    ULONG tag;
    USHORT data_length;
    USHORT reserved;
    USHORT substitute_offset;
    USHORT substitute_length;
    USHORT print_offset;
    USHORT print_length;
    ULONG flags;
    // Its offset is where the header ends and the name buffer begins; substitute_offset and
    // print_offset count bytes from here, not from the start of the reply.
    WCHAR path[1];
};

harness::Error problem(BeneathErrc kind, std::string reason) {
    return harness::Error(make_error_code(kind), std::move(reason));
}

// Both "file not found" and "path not found" become Missing, so a missing directory on the way
// reads the same as a missing last name; every other code is System.
harness::Error system_problem(DWORD error) {
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return problem(missing ? BeneathErrc::Missing : BeneathErrc::System,
                   "cannot be opened: " +
                       harness::render_error_plain(std::error_code(static_cast<int>(error), std::system_category())));
}

// Each UTF-8 name is turned into a wide name, losing what cannot be converted; an empty `last`
// adds nothing. For example, root C:\case with names {"sub", "a.txt"} gives C:\case\sub\a.txt.
std::filesystem::path path_of(const std::filesystem::path& root, const std::vector<std::string>& names,
                              std::string_view last = {}) {
    std::filesystem::path path = root;
    for (const std::string& name : names) path /= harness::platform::to_wide_lossy(name);
    if (!last.empty()) path /= harness::platform::to_wide_lossy(last);
    return path;
}

// The text of a symbolic link, as UTF-8, and whether it is relative; none when `path` is another
// kind of reparse point.
struct LinkText {
    std::string text;
    bool relative = false;
};

// The link's text; none for another kind of reparse point; the error when it cannot be read.
harness::Expected<std::optional<LinkText>> link_text(const std::filesystem::path& path) {
    // No access is asked for and every kind of sharing is allowed, since only the reparse data is
    // read; FILE_FLAG_BACKUP_SEMANTICS lets a link that stands for a directory be opened too.
    UniqueHandle link(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!link) return system_problem(::GetLastError());
    // The buffer holds the largest reparse data there can be, so one DeviceIoControl call gets all
    // of it.
    std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    if (!::DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &got, nullptr)) {
        return system_problem(::GetLastError());
    }
    SymlinkReparseData data{};
    // A reply too short to hold the header counts as another kind of reparse point, which walk
    // then reports as one it does not follow.
    if (got < offsetof(SymlinkReparseData, path)) return std::optional<LinkText>();
    std::memcpy(&data, buffer.data(), offsetof(SymlinkReparseData, path));
    if (data.tag != IO_REPARSE_TAG_SYMLINK) return std::optional<LinkText>();
    // The substitute name must lie wholly inside the bytes received. For example, an offset of 0
    // and a length of 10 bytes start right after the header and give a text of 5 wide characters.
    const std::size_t start = offsetof(SymlinkReparseData, path) + data.substitute_offset;
    if (start + data.substitute_length > got) return std::optional<LinkText>();
    std::wstring text(data.substitute_length / sizeof(WCHAR), L'\0');
    std::memcpy(text.data(), buffer.data() + start, text.size() * sizeof(WCHAR));
    return std::optional<LinkText>(
        LinkText{harness::platform::to_utf8_lossy(text), (data.flags & symlink_flag_relative) != 0});
}

// `names` runs from the root down to the last name, that name included; `attributes` is read only
// when `exists` is true.
struct WalkEnd {
    std::vector<std::string> names;
    bool exists = false;
    DWORD attributes = 0;
};

// Names are taken from the front of `pending`. A link's text is put back at the front, so it is
// resolved from the directory that holds the link. For example, "a/l" with l -> "../b" gives names
// [a], then pending [.., b], and ".." takes a away again, so b is looked for in the root.
harness::Expected<WalkEnd> walk(const std::filesystem::path& root, std::string_view below) {
    std::vector<std::string> names;
    // Both '/' and '\' separate names, in `below` and in the texts of links.
    std::deque<std::string> pending = split_names(below, "/\\");
    int links = 0;
    std::string last_link;
    const auto outside = [&](std::string_view why) {
        return problem(BeneathErrc::Outside, "leads outside the case directory through the link " +
                                                 harness::quoted_text(last_link) + std::string(why));
    };
    while (!pending.empty()) {
        const std::string name = std::move(pending.front());
        pending.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            // A ".." with no name left would step above the root; the link whose text brought it
            // in is the one named in the message.
            if (names.empty()) return outside("");
            names.pop_back();
            continue;
        }
        // Each name is looked up through the whole path from the root, and every earlier name in
        // `names` was seen not to be a reparse point.
        const std::filesystem::path path = path_of(root, names, name);
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = ::GetLastError();
            // Only a missing last name is allowed: the target does not exist, but the directory
            // that would hold it does.
            if (error == ERROR_FILE_NOT_FOUND && pending.empty()) {
                WalkEnd end;
                end.names = std::move(names);
                end.names.push_back(name);
                return end;
            }
            return system_problem(error);
        }
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            last_link = joined_names(names, name);
            if (++links > most_links) return problem(BeneathErrc::System, "passes more than 40 links");
            auto read = link_text(path);
            if (!read) return std::move(read).error();
            const std::optional<LinkText>& text = *read;
            // Junctions and other reparse points that are not symbolic links are never followed,
            // wherever they point.
            if (!text) return outside(", which is a junction or another reparse point that is not followed");
            if (!text->relative || text->text.empty()) return outside(", which is absolute");
            std::deque<std::string> more = split_names(text->text, "/\\");
            pending.insert(pending.begin(), more.begin(), more.end());
            continue;
        }
        names.push_back(name);
        // A directory with more names after it is stepped into; the loop goes on to the next name.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !pending.empty()) continue;
        // A file that is not a directory but has names after it is reported as a system error
        // (ERROR_DIRECTORY).
        if (!pending.empty()) return system_problem(ERROR_DIRECTORY);
        WalkEnd end;
        end.names = std::move(names);
        end.exists = true;
        end.attributes = attributes;
        return end;
    }
    // The names ran out on "." or "..", for example "a/l" with l -> "..", which ends on the root,
    // a directory.
    return problem(BeneathErrc::NotRegular, "is a directory, not a regular file");
}

// Reads a file opened as itself (`own_flags` FILE_FLAG_OPEN_REPARSE_POINT) or through its links,
// when it is a regular disk file, at most `limit` bytes.
harness::Expected<std::string> read_disk_file(const std::filesystem::path& path, DWORD own_flags, std::size_t limit) {
    // A directory is refused before any open; when the attributes cannot be read, CreateFileW
    // reports the error.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return problem(BeneathErrc::NotRegular, "is a directory, not a regular file");
    }
    // When own_flags is FILE_FLAG_OPEN_REPARSE_POINT, a link put in place after the walk is opened
    // as itself and then refused by the checks below, not followed.
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, own_flags, nullptr));
    if (!file) return system_problem(::GetLastError());
    BY_HANDLE_FILE_INFORMATION information{};
    // GetFileType rejects pipes and character devices; the attribute test rejects a directory or a
    // reparse point opened as itself.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return problem(BeneathErrc::NotRegular, "is not a regular file");
    }
    const auto too_large = [limit] {
        return problem(BeneathErrc::TooLarge, "holds more than " + std::to_string(limit) + " bytes");
    };
    const std::uint64_t size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    if (size > limit) return too_large();
    std::string bytes;
    std::vector<char> buffer(65536);
    while (true) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            return system_problem(::GetLastError());
        }
        if (got == 0) return bytes;
        // The size was checked before reading, but the file may grow while it is read, so the
        // total is checked again as each chunk arrives.
        if (bytes.size() + got > limit) return too_large();
        bytes.append(buffer.data(), got);
    }
}

}  // namespace

harness::Expected<BeneathTarget> resolve_beneath(const std::filesystem::path& root, std::string_view below) {
    auto walked = walk(root, below);
    if (!walked) return std::move(walked).error();
    const WalkEnd& end = *walked;
    BeneathTarget target;
    target.path = path_of(root, end.names);
    target.exists = end.exists;
    // The walk never ends on a reparse point, because it follows every one or fails, so any
    // existing name that is not a directory counts as regular.
    target.regular = end.exists && (end.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return target;
}

harness::Expected<std::string> read_beneath(const std::filesystem::path& root, std::string_view below,
                                            std::size_t limit, BeneathResolution) {
    auto walked = walk(root, below);
    if (!walked) return std::move(walked).error();
    const WalkEnd& end = *walked;
    if (!end.exists) return system_problem(ERROR_FILE_NOT_FOUND);
    return read_disk_file(path_of(root, end.names), FILE_FLAG_OPEN_REPARSE_POINT, limit);
}

harness::Expected<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
    // A flag value of 0 lets the system follow the path's links wherever they lead, as the
    // transcripts themselves are read.
    return read_disk_file(path, 0, limit);
}

}  // namespace harness::platform
