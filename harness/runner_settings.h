// The settings that the test runners of build systems and CI servers give a test program,
// besides the shard settings (shard.h): a filter, a file that marks a run that ended early, and
// where to write a JUnit file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "harness/settings.h"

namespace harness {

// A setting whose value is a path, with the setting's full name for error lines.
struct PathSetting {
    std::string name;
    std::filesystem::path path;  // as the system gave it, text or not; never empty
};

struct RunnerSettings {
    std::optional<std::string> test_filter;          // TESTBRIDGE_TEST_ONLY; empty counts as unset
    std::optional<PathSetting> premature_exit_file;  // TEST_PREMATURE_EXIT_FILE
    // <prefix>JUNIT_FILE, else XML_OUTPUT_FILE; an empty value counts as unset.
    std::optional<PathSetting> junit_file;
};

// Reads them once, before a run or a listing; the text is a stop message (a filter that is not
// valid text).
std::variant<RunnerSettings, std::string> read_runner_settings(const settings::Source& environment);

// A file that exists while a run is under way: created by start(), removed when the owner is
// destroyed. A run that crashes or is interrupted never destroys it, and the file tells its
// runner so.
class PrematureExitMarker {
public:
    PrematureExitMarker() = default;
    PrematureExitMarker(const PrematureExitMarker&) = delete;
    PrematureExitMarker& operator=(const PrematureExitMarker&) = delete;
    ~PrematureExitMarker();

    // Creates the file (truncating it); a failure gives the stop message naming the setting.
    std::optional<std::string> start(const PathSetting& file);

private:
    std::optional<std::filesystem::path> path_;
};

}  // namespace harness
