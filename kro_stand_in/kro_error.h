// Errors of the tool's own files and arguments that carry no operating-system code.
#pragma once

#include <system_error>

namespace kro {

enum class KroErrc {
    NotARegularFile = 1,         // "not a regular file"
    InvalidJson,                 // "not valid JSON"
    UnsupportedRegistryVersion,  // "unsupported agent registry version (expected 2)"
    MalformedRegistry,           // "malformed agent registry"
    WrongArguments,              // "wrong arguments": a command's arguments do not fit its usage
    InvalidAgentId,              // "invalid agent id"
    NoStateDirectory,            // "no state directory"
};

const std::error_category& kro_category();
std::error_code make_error_code(KroErrc errc);

}  // namespace kro

template <>
struct std::is_error_code_enum<kro::KroErrc> : std::true_type {};
