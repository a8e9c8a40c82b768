// The golden files beside the project's sources: `<name>.exitcode` (decimal text) and
// `<name>.stdout` (raw bytes) in `tests/golden/live` under the project root recorded at build
// time. Each reader builds its path afresh, keeps nothing, and stops the case on failure.
//
// The golden checks compare what the tool did with those files. In bless mode (GOLDEN_LIVE_BLESS)
// a check that would fail, or whose file is missing, rewrites the file from the tool's answer
// instead and lets the case go on; the files it rewrote are listed once the run is over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

// What a golden check compares with: the golden file, and its value. The value is absent only in
// bless mode, when the file is missing (`read_error` says so); the check then writes the file.
struct ExpectedExitCode {
    std::filesystem::path file;
    std::optional<std::int32_t> value;
    std::error_code read_error;
};
struct ExpectedStdout {
    std::filesystem::path file;
    std::optional<harness::Bytes> value;
    std::error_code read_error;
};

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

// The golden checks, beside harness::check_eq and found by argument-dependent lookup, with its
// equality forms. A mismatch (or a file missing in bless mode) rewrites the file in bless mode
// when the value is the tool's own answer: never for a run that did not end on its own (exit
// code -1: ended by a signal; or a Windows error status from 0xC0000000 up: a crash, Ctrl-C,
// TerminateProcess from outside). With GOLDEN_LIVE_DIFF a standard-output mismatch adds a line diff below
// its message. A file that cannot be rewritten stops the case with "Failed to write {path}: ...".
void check_eq(std::int32_t actual, const ExpectedExitCode& expected, std::string_view wording,
              harness::SourceLocation location = harness::SourceLocation::current());
void check_eq(const RunOutput& actual, const ExpectedStdout& expected,
              harness::SourceLocation location = harness::SourceLocation::current());

// The files that golden checks rewrote since the last call, in ascending order; any thread.
std::vector<std::filesystem::path> take_blessed_files();

}  // namespace golden_live
