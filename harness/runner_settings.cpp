#include "harness/runner_settings.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "harness/text.h"

namespace harness {
namespace {

std::filesystem::path native_path(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::optional<PathSetting> path_setting(const settings::Source& environment, const std::string& name) {
    auto value = environment(name);
    if (!value || value->empty()) return std::nullopt;
    return PathSetting{name, std::move(*value)};
}

}  // namespace

std::variant<RunnerSettings, std::string> read_runner_settings(const settings::Source& environment) {
    RunnerSettings runner;
    if (auto filter = environment(settings::runner_test_filter); filter && !filter->empty()) {
        runner.test_filter = std::move(*filter);
    }
    runner.premature_exit_file = path_setting(environment, settings::runner_premature_exit_file);
    runner.junit_file = path_setting(environment, environment.name(settings::junit_file));
    if (!runner.junit_file) runner.junit_file = path_setting(environment, settings::runner_xml_output_file);
    return runner;
}

std::optional<std::string> PrematureExitMarker::start(const PathSetting& file) {
    errno = 0;
    std::ofstream created(native_path(file.path), std::ios::binary | std::ios::trunc);
    if (!created) {
        const std::string reason = errno != 0 ? std::generic_category().message(errno) : "it cannot be opened";
        return "could not create the file " + quoted_text(file.path) + " that " + file.name + " names: " + reason;
    }
    path_ = file.path;
    return std::nullopt;
}

PrematureExitMarker::~PrematureExitMarker() {
    if (!path_) return;
    std::error_code ignored;
    std::filesystem::remove(native_path(*path_), ignored);
}

}  // namespace harness
