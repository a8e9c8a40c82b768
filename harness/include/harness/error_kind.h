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

// A category whose errors each have a portable kind; the structured rendering shows them as
// Error { kind, message }. Categories of the layers above derive from it.
class KindedErrorCategory : public std::error_category {
public:
    virtual ErrorKind kind_of(int value) const noexcept = 0;
};

// An error code of the operating system (errno on POSIX, GetLastError on Windows).
inline std::error_code os_error(int code) { return {code, std::system_category()}; }

}  // namespace harness
