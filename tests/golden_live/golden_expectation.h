// The golden files beside the project's sources: `<name>.exitcode` (decimal text) and
// `<name>.stdout` (raw bytes) in `tests/golden/live` under the project root recorded at build
// time. Each reader builds its path afresh, keeps nothing, and stops the case on failure.
#pragma once

#include <cstdint>
#include <filesystem>
#include "harness/source_location.h"
#include <string_view>

#include "harness/text.h"

namespace golden_live {

// The project root joined with "tests/golden/live". Never fails.
std::filesystem::path golden_directory();

// The expected exit code of golden name `name`. An unreadable file (or one that is not UTF-8)
// stops the case with "Failed to read {path}: {error}"; a text that is not exactly one 32-bit
// integer once trimmed stops it with the set-up form naming the parse error's kind.
std::int32_t read_golden_exit_code(std::string_view name,
                                   harness::SourceLocation location = harness::SourceLocation::current());
// The expected standard output of `name`, unchanged; an unreadable file stops the case as above.
harness::Bytes read_golden_stdout(std::string_view name,
                                  harness::SourceLocation location = harness::SourceLocation::current());

// The same readers for another golden directory.
std::int32_t read_golden_exit_code(const std::filesystem::path& directory, std::string_view name,
                                   harness::SourceLocation location = harness::SourceLocation::current());
harness::Bytes read_golden_stdout(const std::filesystem::path& directory, std::string_view name,
                                  harness::SourceLocation location = harness::SourceLocation::current());

}  // namespace golden_live
