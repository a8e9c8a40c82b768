#include "harness/file_io.h"

#include "harness/error.h"
#include "harness/extend/cleanup.h"
#include "platform/atomic_file.h"

namespace harness {
namespace {

// Each step that makes or takes away a temporary file's name runs under the clean-up's hold, with
// the name registered in between: an interrupt's clean-up sees every name that exists.
// A watcher made with `keep_last` keeps the hold of the last step that took a name away, so that
// what follows the rename runs before any clean-up.
class CleanupTempFiles final : public harness::TempFileWatcher {
public:
    CleanupTempFiles() = default;
    explicit CleanupTempFiles(bool keep_last) : keep_last_(keep_last) {}
    CleanupHold take_kept() { return std::move(kept_); }

    std::error_code appear(const std::filesystem::path& temp, const std::function<std::error_code()>& step) override {
        const CleanupHold hold = hold_cleanup();
        std::error_code error = step();
        if (!error) register_temp_file(hold, temp);
        return error;
    }
    std::error_code disappear(const std::filesystem::path& temp,
                              const std::function<std::error_code()>& step) override {
        CleanupHold hold = hold_cleanup();
        std::error_code error = step();
        unregister_temp_file(hold, temp);
        if (keep_last_) kept_ = std::move(hold);
        return error;
    }

private:
    bool keep_last_ = false;
    CleanupHold kept_;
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

std::error_code replace_file(const std::filesystem::path& path, std::string_view bytes,
                             const std::function<void()>& in_place) {
    return replace_file(path, bytes, {}, nullptr, in_place);
}

std::error_code replace_file(const std::filesystem::path& path, std::string_view bytes, const ReplaceOptions& options,
                             ReplaceNotes* notes, const std::function<void()>& in_place) {
    CleanupTempFiles watcher(true);
    const std::error_code error = harness::replace_file_atomically(path, bytes, &watcher, options, notes);
    const CleanupHold hold = watcher.take_kept();
    if (!error) in_place();
    return error;
}

std::error_code make_directories(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return as_os_error(error);
}

}  // namespace harness
