#include "tests/golden_live/live_command.h"

#include <algorithm>
#include <cstdint>

#include "harness/checks.h"
#include "harness/settings.h"
#include "harness/file_io.h"

#ifndef GL_DEFAULT_KRO_BINARY
#error "the build names the default tool under test in GL_DEFAULT_KRO_BINARY"
#endif

namespace golden_live {

std::string_view default_tool_path() { return GL_DEFAULT_KRO_BINARY; }

std::string locate_tool(harness::SourceLocation location) {
    const harness::SettingValue value = harness::settings::process_environment()("KRO_BINARY");
    // Another tool than the one asked for must never run in its place: a value that is not text
    // stops the case instead of falling back to the default.
    if (value.is_not_text()) harness::fail(harness::settings::not_text_message("KRO_BINARY", value), location);
    if (value) return *value;
    return std::string(default_tool_path());
}

LiveCommand::LiveCommand(std::string tool_path, const std::filesystem::path& home) {
    request_.program = harness::path_from_utf8(tool_path);
    request_.arguments = {std::move(tool_path), "live"};
    request_.environment = {
        {"HOME", harness::utf8_of(home)},
        {"USERPROFILE", harness::utf8_of(home)},
        {"ZRK_HOME", harness::utf8_of(home / ".zrk")},
    };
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
    harness::Command request = request_;
    request.output_limit = suite_settings().max_output;
    auto result = harness::run_command(request);
    if (!result) return result.error();
    if (result->timed_out) {
        harness::fail(command_text(request.arguments) + " did not finish within the time limit of " +
                          seconds_text(request.time_limit.value_or(std::chrono::nanoseconds{0})) + " (" +
                          setting_names::timeout + "); it was ended with every process it started",
                      location);
    }
    if (result->stdout_over_limit || result->stderr_over_limit) {
        std::string streams = result->stdout_over_limit && result->stderr_over_limit
                                  ? "standard output and standard error"
                                  : result->stdout_over_limit ? "standard output" : "standard error";
        harness::fail(streams + " of `" + command_text(request.arguments) + "` passed the bound of " + std::to_string(request.output_limit) +
                          " bytes per stream (" + setting_names::max_output +
                          "); it was read to its end but not kept",
                      location);
    }
    // A death by a signal has no exit code; a Windows error status keeps its 32 bits.
    const harness::ExitStatus status = result->status;
    const std::int32_t exit_code = status.kind() == harness::ExitStatus::Kind::Signalled ? -1 : status.code();
    return RunOutput(exit_code, std::move(result->stdout_bytes), std::move(result->stderr_bytes));
}

std::string command_text(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        if (!text.empty()) text += ' ';
        const bool plain = !argument.empty() && std::none_of(argument.begin(), argument.end(), [](char c) {
            return c == ' ' || c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        });
        text += plain ? argument : harness::quoted_text(argument);
    }
    return text;
}

std::string seconds_text(std::chrono::nanoseconds duration) {
    constexpr std::int64_t per_second = 1'000'000'000;
    const std::int64_t count = duration.count();
    std::string text = std::to_string(count / per_second);
    if (std::int64_t fraction = count % per_second; fraction != 0) {
        std::string digits = std::to_string(fraction);
        digits.insert(0, 9 - digits.size(), '0');
        digits.erase(digits.find_last_not_of('0') + 1);
        text += '.' + digits;
    }
    return text + " s";
}

LiveCommand live_command(const std::filesystem::path& home) {
    return LiveCommand(locate_tool(), home);
}

}  // namespace golden_live
