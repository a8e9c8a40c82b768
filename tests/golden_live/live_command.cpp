/*
 * Resolves the tool path from KRO_BINARY or the build default. LiveCommand then builds a
 * harness::Command for "<tool> live ..." whose environment points HOME, USERPROFILE and ZRK_HOME
 * into the sandbox. run hands that request to the golden suite and turns the result into a
 * RunOutput. Setters change the request and return *this, so they chain; run is const and leaves
 * the request as it was.
 */
#include "tests/golden_live/live_command.h"

#include "harness/checks.h"
#include "harness/file_io.h"
#include "harness/settings.h"

#ifndef GL_DEFAULT_KRO_BINARY
#error "the build names the default tool under test in GL_DEFAULT_KRO_BINARY"
#endif

namespace golden_live {

std::string_view default_tool_path() { return GL_DEFAULT_KRO_BINARY; }

std::string locate_tool(harness::SourceLocation location) {
    const harness::SettingValue value = harness::settings::process_environment()("KRO_BINARY");
    // Another tool than the one asked for must never run in its place: a value that is not text
    // stops the case instead of falling back to the default.
    if (value.is_not_text())
        harness::fail(harness::settings::not_text_setting("KRO_BINARY", value).message(), location);
    // A set value, even an empty one, is used as it stands; only an unset variable falls back to
    // the default.
    if (value) return *value;
    return std::string(default_tool_path());
}

LiveCommand::LiveCommand(std::string tool_path, const std::filesystem::path& home) {
    request_.program = harness::path_from_utf8(tool_path);
    // The tool path text itself comes first in the arguments, then "live"; add_argument appends
    // after these.
    request_.arguments = {std::move(tool_path), "live"};
    request_.environment = {
        {"HOME", harness::utf8_of(home)},
        {"USERPROFILE", harness::utf8_of(home)},
        {"ZRK_HOME", harness::utf8_of(home / ".zrk")},
    };
    // Starts from the suite's timeout; set_time_limit replaces it, with none as well.
    request_.time_limit = suite_settings().timeout;
}

LiveCommand& LiveCommand::add_argument(std::string argument) {
    request_.arguments.push_back(std::move(argument));
    return *this;
}

LiveCommand& LiveCommand::set_working_directory(std::filesystem::path directory) {
    request_.working_directory = std::move(directory);
    return *this;
}

LiveCommand& LiveCommand::set_time_limit(std::optional<std::chrono::nanoseconds> limit) {
    request_.time_limit = limit;
    return *this;
}

harness::Expected<RunOutput> LiveCommand::run(harness::SourceLocation location) const {
    auto result = golden_suite().run(request_, location);
    if (!result) return result.error();
    // The run's status goes through harness::golden_exit_code to give the stored exit code, and
    // the captured bytes are moved out of the suite's result.
    return RunOutput(harness::golden_exit_code(result->status), std::move(result->stdout_bytes),
                     std::move(result->stderr_bytes));
}

LiveCommand live_command(const std::filesystem::path& home) { return LiveCommand(locate_tool(), home); }

}  // namespace golden_live
