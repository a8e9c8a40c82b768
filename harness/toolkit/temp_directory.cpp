#include "harness/temp_directory.h"

#include <cstdio>
#include <utility>

#include "harness/checks.h"
#include "harness/error.h"
#include "harness/extend/cleanup.h"
#include "harness/file_io.h"
#include "harness/setting_value.h"
#include "toolkit/home_remover.h"

namespace harness {

Expected<TempDirectory> TempDirectory::create(std::string_view prefix, std::string description) {
    TempDirectoryResult made;
    {
        const CleanupHold hold = hold_cleanup();
        made = create_private_temp_directory(prefix);
        if (!made.error) register_directory(hold, made.path);
    }
    if (made.error) return Error::at_path(std::move(made.path), made.error);
    TempDirectory directory;
    directory.path_ = std::move(made.path);
    directory.description_ = std::move(description);
    directory.lock_ = std::move(made.lock);
    return directory;
}

TempDirectory::TempDirectory(std::filesystem::path path, std::string description)
    : path_(std::move(path)), description_(std::move(description)) {
    const CleanupHold hold = hold_cleanup();
    register_directory(hold, path_);
}

TempDirectory::TempDirectory(TempDirectory&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      description_(std::move(other.description_)),
      lock_(std::move(other.lock_)) {}

TempDirectory& TempDirectory::operator=(TempDirectory&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::exchange(other.path_, {});
        description_ = std::move(other.description_);
        lock_ = std::move(other.lock_);
    }
    return *this;
}

TempDirectory::~TempDirectory() { release(); }

void TempDirectory::release() noexcept {
    if (path_.empty()) return;
    if (!remove_in_background(path_, description_, lock_)) release_temp_directory(path_, description_);
    path_.clear();
    lock_ = DirectoryLock();
}

void release_temp_directory(const std::filesystem::path& path, const std::string& description) noexcept {
    // A program allowed to mount may leave a mount in the directory; it is never entered, and it is said.
    for (const std::filesystem::path& point : remove_tree(path)) {
        const std::string line = "warning: left " + quoted_path(point) + " in place: " + description +
                                 " is removed without entering a file system mounted in it\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    unregister_directory(path);
}

// A step under the hold cannot overlap an interrupt's clean-up: the clean-up waits for it and then
// removes what it made, and after the clean-up has begun the hold is never granted (it keeps the
// registry held until the program ends). Creating a directory makes its missing parents, this one
// among them, so without the hold a step could make again a directory that was just removed.
Error TempDirectory::make_directories(const std::filesystem::path& relative) const {
    const CleanupHold hold = hold_cleanup();
    std::filesystem::path path = path_ / relative;
    const std::error_code error = harness::make_directories(path);
    if (error) return Error::at_path(std::move(path), error);
    return Error::success();
}

Error TempDirectory::write_file(const std::filesystem::path& relative, std::string_view bytes) const {
    const CleanupHold hold = hold_cleanup();
    std::filesystem::path path = path_ / relative;
    const std::error_code error = harness::write_file(path, bytes);
    if (error) return Error::at_path(std::move(path), error);
    return Error::success();
}

TempDirectory make_temp_directory(std::string_view prefix, SourceLocation location) {
    auto made = TempDirectory::create(prefix);
    // A sentence for the user: the path and the system's reason, not the error's structure.
    if (!made) fail(std::string(setup_failure_sentence) + ": cannot make " + describe_error(made.error()), location);
    return std::move(*made);
}

}  // namespace harness
