// Whole-file reads and writes and directory creation for the suite's fixtures and golden files,
// with the operating system's own error codes (errno on POSIX, GetLastError on Windows), so that
// failure reports can name the system's error. file_io_posix.cpp and file_io_windows.cpp
// implement the reads and writes.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "harness/expected.h"
#include "harness/path_text.h"
#include "harness/text.h"

namespace harness {

// How a replacement treats the file it replaces.
struct ReplaceOptions {
    // A file with more than one name (hard links) is refused with HarnessErrc::HardLinked: a new
    // file under one name would leave the others with the old bytes.
    bool refuse_hard_links = false;
};

// What a replacement could not keep of the file it replaced; all empty for a new file.
struct ReplaceNotes {
    // Why the new file belongs to this process's user or group rather than to the replaced file's
    // owner and group (a process may give a file away only with the privilege to); empty when it
    // has both. Its mode is kept either way.
    std::error_code owner_error;
    // The setuid, setgid and sticky bits that the replaced file had (of 07000), which a new file
    // never gets: its program, or its directory's contents, are not the ones those bits were given for.
    unsigned dropped_mode_bits = 0;
};

// Reads the whole file as bytes, unchanged.
harness::Expected<harness::Bytes> read_file(const std::filesystem::path& path);

// Creates the file or replaces its contents with exactly `bytes`, writing all of them.
std::error_code write_file(const std::filesystem::path& path, std::string_view bytes);

// Replaces the file, or creates it, with exactly `bytes` in one step (platform/atomic_file.h holds the steps): a
// reader sees the old file or the new one and never a part of either, a link stays a link and the
// file keeps its permissions. The temporary file beside it is known to the interrupt's clean-up
// for as long as it has a name, so an interrupt leaves none behind.
std::error_code replace_file(const std::filesystem::path& path, std::string_view bytes);
// The same, with the replacement's options and the record of what it did not keep.
std::error_code replace_file(const std::filesystem::path& path, std::string_view bytes, const ReplaceOptions& options,
                             ReplaceNotes* notes);
// The same, and once the file is in place runs `in_place` before an interrupt's clean-up can begin:
// what it writes or records is done when an interrupt ends the program. Not run on failure. It must
// not replace files itself.
std::error_code replace_file(const std::filesystem::path& path, std::string_view bytes,
                             const std::function<void()>& in_place);
// Both: the replacement's options and notes, and `in_place` once the file is in place.
std::error_code replace_file(const std::filesystem::path& path, std::string_view bytes, const ReplaceOptions& options,
                             ReplaceNotes* notes, const std::function<void()>& in_place);

// Creates the directory and every missing parent; an existing directory is not an error.
std::error_code make_directories(const std::filesystem::path& path);

// An error code of the standard library's file-system functions, as the harness's OS error.
std::error_code as_os_error(std::error_code error);

}  // namespace harness
