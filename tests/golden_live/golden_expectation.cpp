/*
 * Forwards the name-only readers, the directory and bless listing to the process-wide suite object
 * that golden_suite() returns. The overloads taking a directory instead build "<name>.exitcode" or
 * "<name>.stdout" under it and read that file straight through the harness readers, without the
 * suite. check_eq repackages a run's stdout bytes and exit code as the harness's RunBytes.
 */
#include "tests/golden_live/golden_expectation.h"

#include <string>

#include "harness/file_io.h"
#include "tests/golden_live/suite_settings.h"

namespace golden_live {

std::filesystem::path golden_directory() { return golden_suite().directory(); }

std::string display_path(const std::filesystem::path& file) { return golden_suite().display_path(file); }

ExpectedExitCode read_golden_exit_code(std::string_view name, harness::SourceLocation location) {
    return golden_suite().read_exit_code(name, location);
}

ExpectedStdout read_golden_stdout(std::string_view name, harness::SourceLocation location) {
    return golden_suite().read_stdout(name, location);
}

std::int32_t read_golden_exit_code(const std::filesystem::path& directory, std::string_view name,
                                   harness::SourceLocation location) {
    // The name becomes a path through its UTF-8 bytes, so non-ASCII names survive. For example,
    // "list_empty" in directory d gives d/"list_empty.exitcode".
    return harness::read_exit_code_file(directory / harness::path_from_utf8(std::string(name) + ".exitcode"), location);
}

harness::Bytes read_golden_stdout(const std::filesystem::path& directory, std::string_view name,
                                  harness::SourceLocation location) {
    return harness::read_golden_file(directory / harness::path_from_utf8(std::string(name) + ".stdout"), location);
}

void check_eq(const RunOutput& actual, const ExpectedStdout& expected, harness::SourceLocation location) {
    harness::check_eq(harness::RunBytes{actual.stdout_bytes(), actual.exit_code()}, expected, location);
}

std::vector<std::filesystem::path> take_blessed_files() { return golden_suite().take_blessed_files(); }

}  // namespace golden_live
