// Reading one of the tool's small files whole.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "harness/expected.h"

namespace kro {

// The tool's errors are codes alone, which it words itself: it does not link the harness library,
// which renders an Error's message.
template <class T>
using Expected = harness::Expected<T, std::error_code>;

// The file's bytes, unchanged. Anything but a regular file (a directory, a FIFO that would block)
// is refused with KroErrc::NotARegularFile; a missing file gives the system's "no such file" error.
Expected<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace kro
