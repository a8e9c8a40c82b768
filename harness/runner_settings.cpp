/*
 * Creates and removes the premature-exit marker, giving a failure as a stop message rather than an
 * error value.
 */
#include "harness/runner_settings.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "harness/setting_value.h"
#include "harness/text.h"

namespace harness {

std::optional<std::string> PrematureExitMarker::start(const PathSetting& file) {
    // Cleared first, so that zero after a failed open means no system reason was given.
    errno = 0;
    std::ofstream created(file.path, std::ios::binary | std::ios::trunc);
    if (!created) {
        const std::string reason = errno != 0 ? std::generic_category().message(errno) : "it cannot be opened";
        return "could not create the file " + quoted_path(file.path) + " that " + file.name + " names: " + reason;
    }
    // Recorded only on success, so the destructor never removes a file it did not create.
    path_ = file.path;
    return std::nullopt;
}

PrematureExitMarker::~PrematureExitMarker() {
    if (!path_) return;
    std::error_code ignored;
    std::filesystem::remove(*path_, ignored);
}

}  // namespace harness
