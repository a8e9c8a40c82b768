#include "tests/golden_live/golden_expectation.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "harness/checks.h"
#include "harness/error.h"
#include "harness/file_io.h"
#include "harness/line_diff.h"
#include "tests/golden_live/suite_settings.h"

#ifndef GL_PROJECT_ROOT
#error "the build names the project root in GL_PROJECT_ROOT"
#endif

namespace golden_live {
namespace {

[[noreturn]] void fail_to_read(const std::filesystem::path& path, std::error_code error,
                               harness::SourceLocation location) {
    harness::fail("Failed to read " + harness::utf8_of(path) + ": " + harness::render_error_plain(error), location);
}

harness::Bytes read_or_stop(const std::filesystem::path& path, harness::SourceLocation location) {
    auto bytes = harness::read_file(path);
    if (!bytes) fail_to_read(path, bytes.error(), location);
    return std::move(bytes).value();
}

std::filesystem::path exit_code_file(const std::filesystem::path& directory, std::string_view name) {
    return directory / harness::path_from_utf8(std::string(name) + ".exitcode");
}

std::filesystem::path stdout_file(const std::filesystem::path& directory, std::string_view name) {
    return directory / harness::path_from_utf8(std::string(name) + ".stdout");
}

// In bless mode a missing golden file is what the check will write, not a failure: the error of
// reading it then, else none.
std::error_code missing_in_bless_mode(const std::filesystem::path& file) {
    if (!suite_settings().bless) return {};
    const auto bytes = harness::read_file(file);
    std::error_code status_error;
    const auto status = std::filesystem::symlink_status(file, status_error);
    if (bytes || status.type() != std::filesystem::file_type::not_found) return {};
    return bytes.error();
}

std::mutex blessed_mutex;
std::vector<std::filesystem::path> blessed_files;

// Rewrites `file` with `bytes` and records it; a file that cannot be written stops the case.
void bless(const std::filesystem::path& file, std::string_view bytes, harness::SourceLocation location) {
    if (const auto error = harness::replace_file(file, bytes)) {
        harness::fail("Failed to write " + harness::utf8_of(file) + ": " + harness::render_error_plain(error), location);
    }
    const std::lock_guard lock(blessed_mutex);
    blessed_files.push_back(file);
}

// An exit code that the tool chose itself. Not -1: a POSIX run that ended by a signal has none.
// Nor a Windows error status, 0xC0000000 and above (a crash such as 0xC0000005, an end by Ctrl-C,
// 0xC000013A): Windows gives every ended process an exit code, and these say the tool did not
// end on its own. POSIX exit codes (0 to 255) never come near them.
bool chosen_by_the_tool(std::int32_t exit_code) {
    return exit_code != -1 && static_cast<std::uint32_t>(exit_code) < 0xC0000000u;
}

// Bless mode, for a value that the tool really gave: one from a run that did not end on its own
// may stop anywhere.
bool blessable(std::int32_t exit_code) { return suite_settings().bless && chosen_by_the_tool(exit_code); }

}  // namespace

std::filesystem::path golden_directory() {
    const std::filesystem::path& chosen = suite_settings().golden_directory;
    if (!chosen.empty()) return chosen;
    return harness::path_from_utf8(std::string(GL_PROJECT_ROOT) + "/tests/golden/live");
}

std::string display_path(const std::filesystem::path& file) {
    const std::filesystem::path relative = file.lexically_relative(harness::path_from_utf8(GL_PROJECT_ROOT));
    if (relative.empty() || *relative.begin() == "..") return harness::utf8_of(file);
    const std::u8string text = relative.generic_u8string();
    return std::string(text.begin(), text.end());
}

ExpectedExitCode read_golden_exit_code(std::string_view name, harness::SourceLocation location) {
    const std::filesystem::path directory = golden_directory();
    ExpectedExitCode expected{exit_code_file(directory, name), std::nullopt, {}};
    expected.read_error = missing_in_bless_mode(expected.file);
    if (!expected.read_error) {
        expected.value = read_golden_exit_code(directory, name, location);
    }
    return expected;
}

ExpectedStdout read_golden_stdout(std::string_view name, harness::SourceLocation location) {
    const std::filesystem::path directory = golden_directory();
    ExpectedStdout expected{stdout_file(directory, name), std::nullopt, {}};
    expected.read_error = missing_in_bless_mode(expected.file);
    if (!expected.read_error) {
        expected.value = read_golden_stdout(directory, name, location);
    }
    return expected;
}

std::int32_t read_golden_exit_code(const std::filesystem::path& directory, std::string_view name,
                                   harness::SourceLocation location) {
    std::filesystem::path path = exit_code_file(directory, name);
    harness::Bytes bytes = read_or_stop(path, location);
    std::string_view text = harness::as_chars(bytes);
    if (!harness::is_valid_utf8(text)) {
        harness::fail("Failed to read " + harness::utf8_of(path) + ": " +
                          harness::render_error_plain(
                              harness::make_error_code(harness::HarnessErrc::InvalidUtf8)),
                      location);
    }
    return harness::expect_ok(harness::parse_i32(harness::trim_unicode_whitespace(text)), location);
}

harness::Bytes read_golden_stdout(const std::filesystem::path& directory, std::string_view name,
                                  harness::SourceLocation location) {
    return read_or_stop(stdout_file(directory, name), location);
}

void check_eq(std::int32_t actual, const ExpectedExitCode& expected, std::string_view wording,
              harness::SourceLocation location) {
    if (expected.value && actual == *expected.value) return;
    // Decimal text and a line break, as the reader reads it back.
    if (blessable(actual)) {
        bless(expected.file, std::to_string(actual) + "\n", location);
        return;
    }
    if (!expected.value) fail_to_read(expected.file, expected.read_error, location);
    harness::check_eq(actual, *expected.value, wording, location);
}

void check_eq(const RunOutput& actual, const ExpectedStdout& expected, harness::SourceLocation location) {
    const harness::Bytes& bytes = actual.stdout_bytes();
    if (expected.value && bytes == *expected.value) return;
    if (blessable(actual.exit_code())) {
        bless(expected.file, harness::as_chars(bytes), location);
        return;
    }
    if (!expected.value) fail_to_read(expected.file, expected.read_error, location);
    std::string message = harness::detail::equality_message(std::nullopt, harness::detail::debug_text(bytes),
                                                             harness::detail::debug_text(*expected.value));
    if (suite_settings().diff) {
        message += '\n';
        message += harness::line_diff(harness::as_chars(*expected.value), harness::as_chars(bytes),
                             display_path(expected.file));
    }
    harness::fail(std::move(message), location);
}

std::vector<std::filesystem::path> take_blessed_files() {
    std::vector<std::filesystem::path> files;
    {
        const std::lock_guard lock(blessed_mutex);
        files.swap(blessed_files);
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace golden_live
