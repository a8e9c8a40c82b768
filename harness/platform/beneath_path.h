// Files below a directory reached through names and links that never leave it: how golden_cli
// reads, and in bless mode writes, the files that a transcript's `@` forms name below its case
// directory. beneath_path_posix.cpp and beneath_path_windows.cpp implement it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "harness/expected.h"

namespace harness::platform {

// Why a path below a root cannot be used: the code of the Error that the functions below return.
// Its message says what went wrong, as a clause that follows the path's name: "leads outside the
// case directory through the link \"sub/out\"", "is a FIFO, not a regular file".
enum class BeneathErrc {
    Outside = 1,  // it, or a link on it, leads outside the root (an absolute link does too)
    Missing,      // a name on it does not exist
    NotRegular,   // it names a directory, a FIFO, a device or another file that is not a regular one
    TooLarge,     // the file holds more bytes than the reader's limit
    System,       // the system refused a step: too many links, no permission, ...
};

// The category of BeneathErrc; an Error of it always carries its own message.
class BeneathCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "beneath path"; }
    std::string message(int) const override { return "the path cannot be used below its directory"; }
};

inline const std::error_category& beneath_category() {
    static const BeneathCategory category;
    return category;
}

inline std::error_code make_error_code(BeneathErrc errc) { return {static_cast<int>(errc), beneath_category()}; }

// The file a path below a root names, once its links are followed.
struct BeneathTarget {
    // The root joined with the names below it, none of which is a link.
    std::filesystem::path path;
    // Whether that file exists; when it does not, the directory that would hold it does.
    bool exists = false;
    // Whether it is a regular file (false when it does not exist).
    bool regular = false;
};

// How read_beneath follows the names: the system's own resolution below a directory where it has
// one (openat2 with RESOLVE_BENEATH on Linux), else one name at a time; tests choose the walk.
enum class BeneathResolution { Best, NameByName };

// Follows `below` from `root` one name at a time. `below` is '/'-separated names, none empty,
// "." or ".." (the caller has checked it). A symbolic link (a reparse point on Windows) is followed
// when its text is relative and what it names stays below `root`; a ".." in a link's text steps
// back one name and may not step above `root`. At most 40 links are followed. The root itself may
// lie anywhere.
harness::Expected<BeneathTarget> resolve_beneath(const std::filesystem::path& root, std::string_view below);

// The bytes of the regular file that `below` names below `root`, resolved as resolve_beneath does,
// at most `limit` of them: a longer file is TooLarge. Anything but a regular file is never opened
// for reading (it is looked at first) and the open never waits, so a FIFO cannot block the caller.
harness::Expected<std::string> read_beneath(const std::filesystem::path& root, std::string_view below,
                                            std::size_t limit, BeneathResolution resolution = BeneathResolution::Best);

// The bytes of the regular file `path`, its links followed wherever they lead, at most `limit` of
// them: for the transcripts themselves. As read_beneath, anything but a regular file is looked at
// and never opened for reading, and the open never waits.
harness::Expected<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace harness::platform

template <>
struct std::is_error_code_enum<harness::platform::BeneathErrc> : std::true_type {};
