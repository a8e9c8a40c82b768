// The portable classification of errors, and errors of the operating system as codes: the
// lowest layer, which the platform layer returns its errors in.
#pragma once

#include <system_error>

namespace harness {

// The portable classification of an error, shown by name in the structured rendering.
enum class ErrorKind {
    NotFound,
    PermissionDenied,
    AlreadyExists,
    WouldBlock,
    BrokenPipe,
    InvalidInput,
    InvalidData,
    TimedOut,
    Interrupted,
    Unsupported,
    UnexpectedEof,
    OutOfMemory,
    NotADirectory,
    IsADirectory,
    DirectoryNotEmpty,
    ReadOnlyFilesystem,
    StorageFull,
    ResourceBusy,
    ArgumentListTooLong,
    Other,
};

// An error code of the operating system (errno on POSIX, GetLastError on Windows).
inline std::error_code os_error(int code) { return {code, std::system_category()}; }

}  // namespace harness
