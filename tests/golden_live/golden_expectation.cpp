#include "tests/golden_live/golden_expectation.h"

#include <string>

#include "harness/checks.h"
#include "harness/error.h"
#include "tests/golden_live/file_io.h"

#ifndef GL_PROJECT_ROOT
#error "the build names the project root in GL_PROJECT_ROOT"
#endif

namespace golden_live {
namespace {

harness::Bytes read_or_stop(const std::filesystem::path& path, harness::SourceLocation location) {
    auto bytes = read_file(path);
    if (!bytes) {
        harness::fail("Failed to read " + utf8_of(path) + ": " +
                          harness::render_error_plain(bytes.error()),
                      location);
    }
    return std::move(bytes).value();
}

}  // namespace

std::filesystem::path golden_directory() {
    return path_from_utf8(std::string(GL_PROJECT_ROOT) + "/tests/golden/live");
}

std::int32_t read_golden_exit_code(std::string_view name, harness::SourceLocation location) {
    return read_golden_exit_code(golden_directory(), name, location);
}

harness::Bytes read_golden_stdout(std::string_view name, harness::SourceLocation location) {
    return read_golden_stdout(golden_directory(), name, location);
}

std::int32_t read_golden_exit_code(const std::filesystem::path& directory, std::string_view name,
                                   harness::SourceLocation location) {
    std::filesystem::path path = directory / path_from_utf8(std::string(name) + ".exitcode");
    harness::Bytes bytes = read_or_stop(path, location);
    std::string_view text = harness::as_chars(bytes);
    if (!harness::is_valid_utf8(text)) {
        harness::fail("Failed to read " + utf8_of(path) + ": " +
                          harness::render_error_plain(
                              harness::make_error_code(harness::HarnessErrc::InvalidUtf8)),
                      location);
    }
    return harness::expect_ok(harness::parse_i32(harness::trim_unicode_whitespace(text)), location);
}

harness::Bytes read_golden_stdout(const std::filesystem::path& directory, std::string_view name,
                                  harness::SourceLocation location) {
    return read_or_stop(directory / path_from_utf8(std::string(name) + ".stdout"), location);
}

}  // namespace golden_live
