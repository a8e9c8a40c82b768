#include "harness/file_io.h"

#include "harness/atomic_file.h"
#include "harness/error.h"
#include "harness/cleanup.h"

namespace harness {
namespace {

// Each step that makes or takes away a temporary file's name runs under the clean-up's hold, with
// the name registered in between: an interrupt's clean-up sees every name that exists.
class CleanupTempFiles final : public harness::TempFileWatcher {
public:
    std::error_code appear(const std::filesystem::path& temp, const std::function<std::error_code()>& step) override {
        const CleanupHold hold = hold_cleanup();
        std::error_code error = step();
        if (!error) register_temp_file(hold, temp);
        return error;
    }
    std::error_code disappear(const std::filesystem::path& temp,
                              const std::function<std::error_code()>& step) override {
        const CleanupHold hold = hold_cleanup();
        std::error_code error = step();
        unregister_temp_file(hold, temp);
        return error;
    }
};

}  // namespace

std::error_code as_os_error(std::error_code error) {
    if (!error) return error;
    if (error.category() == std::generic_category() || error.category() == std::system_category()) {
        return harness::os_error(error.value());
    }
    return error;
}

std::error_code replace_file(const std::filesystem::path& path, std::string_view bytes) {
    return replace_file(path, bytes, {}, nullptr);
}

std::error_code replace_file(const std::filesystem::path& path, std::string_view bytes, const ReplaceOptions& options,
                             ReplaceNotes* notes) {
    CleanupTempFiles watcher;
    return harness::replace_file_atomically(path, bytes, &watcher, options, notes);
}

std::error_code make_directories(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return as_os_error(error);
}

}  // namespace harness
