#include "harness/runner_settings.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "harness/text.h"

namespace harness {
namespace {

std::optional<PathSetting> path_setting(const settings::Source& environment, const std::string& name) {
    // A path: used as the system gave it, text or not.
    std::filesystem::path path = environment(name).path();
    if (path.empty()) return std::nullopt;
    return PathSetting{name, std::move(path)};
}

}  // namespace

std::variant<RunnerSettings, std::string> read_runner_settings(const settings::Source& environment) {
    RunnerSettings runner;
    const SettingValue filter = environment(settings::runner_test_filter);
    if (filter.is_not_text()) return settings::not_text_message(settings::runner_test_filter, filter);
    if (filter && !filter->empty()) runner.test_filter = *filter;
    runner.premature_exit_file = path_setting(environment, settings::runner_premature_exit_file);
    runner.junit_file = path_setting(environment, environment.name(settings::junit_file));
    if (!runner.junit_file) runner.junit_file = path_setting(environment, settings::runner_xml_output_file);
    return runner;
}

std::optional<std::string> PrematureExitMarker::start(const PathSetting& file) {
    errno = 0;
    std::ofstream created(file.path, std::ios::binary | std::ios::trunc);
    if (!created) {
        const std::string reason = errno != 0 ? std::generic_category().message(errno) : "it cannot be opened";
        return "could not create the file " + quoted_path(file.path) + " that " + file.name + " names: " + reason;
    }
    path_ = file.path;
    return std::nullopt;
}

PrematureExitMarker::~PrematureExitMarker() {
    if (!path_) return;
    std::error_code ignored;
    std::filesystem::remove(*path_, ignored);
}

}  // namespace harness
