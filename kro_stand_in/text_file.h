// Reading one of the tool's small files whole.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "harness/expected.h"

namespace kro {

// The tool's errors are Errors made of a code alone, which it words itself from error().code(): it
// does not link the harness library, which renders an Error's message, and uses only the header.
using harness::Expected;

// The file's bytes, unchanged. Anything but a regular file (a directory, a FIFO that would block)
// is refused with KroErrc::NotARegularFile; a missing file gives the system's "no such file" error.
Expected<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace kro
