// The golden files of kro's cases: `<name>.exitcode` (decimal text) and `<name>.stdout` (raw
// bytes) in the suite's golden directory (suite_settings.h), read and checked by the library's
// golden support (golden.h). Each reader builds its path afresh, keeps nothing, and stops the
// case on failure.
//
// In bless mode (GOLDEN_LIVE_BLESS) a check that would fail, or whose file is missing, rewrites
// the file from the tool's answer instead and lets the case go on; the files it rewrote are
// listed once the run is over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "harness/golden.h"
#include "harness/source_location.h"
#include "harness/text.h"
#include "tests/golden_live/live_command.h"

namespace golden_live {

// The project root joined with "tests/golden/live", or the directory that GOLDEN_LIVE_GOLDEN_DIR
// names. Never fails.
std::filesystem::path golden_directory();

// The path of a file as its user types it at the project root: relative to the root, with
// forward slashes, for a file under it ("tests/golden/live/list_empty.stdout"); else unchanged.
std::string display_path(const std::filesystem::path& file);

// What a golden check compares with (golden.h); checked by harness::check_eq.
using ExpectedExitCode = harness::GoldenExitCode;
using ExpectedStdout = harness::GoldenBytes;

// The expected exit code of golden name `name` in the golden directory. An unreadable file (or
// one that is not UTF-8) stops the case with "Failed to read {path}: {error}"; a text that is not
// exactly one 32-bit integer once trimmed stops it with the set-up form naming the parse error's
// kind. In bless mode a missing file is no failure here.
ExpectedExitCode read_golden_exit_code(std::string_view name,
                                       harness::SourceLocation location = harness::SourceLocation::current());
// The expected standard output of `name`, unchanged; an unreadable file stops the case as above.
ExpectedStdout read_golden_stdout(std::string_view name,
                                  harness::SourceLocation location = harness::SourceLocation::current());

// The plain readers for any directory, without bless mode.
std::int32_t read_golden_exit_code(const std::filesystem::path& directory, std::string_view name,
                                   harness::SourceLocation location = harness::SourceLocation::current());
harness::Bytes read_golden_stdout(const std::filesystem::path& directory, std::string_view name,
                                  harness::SourceLocation location = harness::SourceLocation::current());

// The standard-output check of a tool run, beside harness::check_eq and found by
// argument-dependent lookup: harness::check_eq of its bytes, blessed only when the tool ended on
// its own. With GOLDEN_LIVE_DIFF a mismatch adds a line diff below its message.
void check_eq(const RunOutput& actual, const ExpectedStdout& expected,
              harness::SourceLocation location = harness::SourceLocation::current());

// The files that golden checks rewrote since the last call, in ascending order; any thread.
std::vector<std::filesystem::path> take_blessed_files();

}  // namespace golden_live
