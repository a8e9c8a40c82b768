/*
 * Creates the premature-exit marker file and removes it when the marker is destroyed, recording
 * its path only after creation succeeded.
 */
#include "runner/runner_settings.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "harness/setting_value.h"
#include "harness/text.h"

namespace harness {

Error PrematureExitMarker::start(const PathSetting& file) {
    // Cleared first, so that a zero afterwards means the stream failed without a system error,
    // which becomes io_error.
    errno = 0;
    std::ofstream created(file.path, std::ios::binary | std::ios::trunc);
    if (!created) {
        const int number = errno;
        const std::error_code code =
            number != 0 ? std::error_code(number, std::generic_category()) : std::make_error_code(std::errc::io_error);
        const std::string reason = number != 0 ? code.message() : "it cannot be opened";
        return {code,
                "could not create the file " + quoted_path(file.path) + " that " + file.name + " names: " + reason};
    }
    path_ = file.path;
    return Error::success();
}

PrematureExitMarker::~PrematureExitMarker() {
    if (!path_) return;
    std::error_code ignored;
    // The error_code form never throws, so a missing file or a failed removal is ignored in the
    // destructor.
    std::filesystem::remove(*path_, ignored);
}

}  // namespace harness
