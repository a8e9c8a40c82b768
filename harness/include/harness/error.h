// How errors of the operating system and of the harness itself are classified and rendered in
// failure reports (a structured form for the diagnostic rendering and a plain form for wordings).
// Error, the one shape of an error, with its message for the person running the suite and the file
// or place it concerns, is declared in expected.h, below the platform layer.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "harness/error_kind.h"
#include "harness/expected.h"

namespace harness {

std::string_view error_kind_name(ErrorKind kind);

// Errors that the harness or the platform raise without an operating-system code. Each has a
// fixed kind and text, for example ProgramNotFound: kind NotFound, "program not found".
enum class HarnessErrc {
    ProgramNotFound = 1,
    InvalidUtf8,      // "stream did not contain valid UTF-8"
    WriteZero,        // a write accepted no bytes
    InvalidSetting,   // an environment setting's value cannot be used
    InvalidArgument,  // the command line cannot be used
    Failed,           // an Error made from its message alone
    HardLinked,       // a file with other names, which a replacement would leave behind
};

const std::error_category& harness_category();
std::error_code make_error_code(HarnessErrc errc);

// The current errno / GetLastError as an error code.
std::error_code last_os_error();

ErrorKind error_kind(std::error_code error);

// Structured rendering, for example
//   OsError { code: 2, kind: NotFound, message: "No such file or directory" }
//   Error { kind: NotFound, message: "program not found" }
std::string render_error(std::error_code error);

// Plain text, for example "No such file or directory (os error 2)" or "program not found".
std::string render_error_plain(std::error_code error);

// The structured rendering of an Error, for failure reports: render_error(error.code()), and for an
// error about a file (Error::at_path)
//   PathError { path: "/tmp/x/notes", error: OsError { code: 2, kind: NotFound, message: "No such
//   file or directory" } }
// with the path as UTF-8 text.
std::string render_error(const Error& error);

// The same for a user to read: the reason in the system's words (the operating system's message, or
// the code's text), after the path in double quotes and ": " when the error concerns a file, e.g.
// `"/tmp/x/notes": No such file or directory`.
std::string describe_error(const Error& error);

}  // namespace harness

template <>
struct std::is_error_code_enum<harness::HarnessErrc> : std::true_type {};
