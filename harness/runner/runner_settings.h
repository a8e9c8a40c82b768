// What the settings of build systems' and CI servers' test runners ask of a run, besides the shard
// settings (shard.h): a file that marks a run that ended early, and where to write a JUnit file.
// Their row in option_table.cpp reads them, with the runner's filter.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "harness/error.h"

namespace harness {

// A setting whose value is a path, with the setting's full name for error lines.
struct PathSetting {
    std::string name;
    std::filesystem::path path;  // as the system gave it, text or not; never empty
};

// A file that exists while a run is under way: created by start(), removed when the owner is
// destroyed. A run that crashes or is interrupted never destroys it, and the file tells its
// runner so.
class PrematureExitMarker {
public:
    PrematureExitMarker() = default;
    PrematureExitMarker(const PrematureExitMarker&) = delete;
    PrematureExitMarker& operator=(const PrematureExitMarker&) = delete;
    ~PrematureExitMarker();

    // Creates the file (truncating it); the error names the file and the setting.
    Error start(const PathSetting& file);

private:
    std::optional<std::filesystem::path> path_;
};

}  // namespace harness
