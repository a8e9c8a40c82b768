// Removes the temporary directories that cases let go of on a thread of its own, so that a case's
// result is reported as soon as its checks end instead of after the removal of its home. The run
// loop owns one while cases run and waits for it before the run ends; while one is active,
// TempDirectory (temp_directory.h) hands its tree over instead of removing it. A directory stays
// registered for an interrupt's clean-up (cleanup.h) until it is removed, so the clean-up removes
// those still queued as well.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "harness/expected.h"
#include "harness/settings.h"
#include "harness/temp_directory.h"

namespace harness {

class HomeRemover {
public:
    // Becomes the active remover (until it is destroyed; the one active before comes back then).
    // The thread starts with the first directory handed over.
    HomeRemover();
    // Takes no more, removes everything queued, and joins the thread.
    ~HomeRemover();
    HomeRemover(const HomeRemover&) = delete;
    HomeRemover& operator=(const HomeRemover&) = delete;

private:
    struct Job {
        std::filesystem::path path;
        std::string description;
        DirectoryLock lock;  // held until the directory is gone
    };
    friend bool remove_in_background(std::filesystem::path& path, std::string& description, DirectoryLock& lock);
    bool take(std::filesystem::path& path, std::string& description, DirectoryLock& lock);
    void work();

    HomeRemover* previous_ = nullptr;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

// Whether a run removes homes in the background: the setting <prefix>BACKGROUND_REMOVAL, "1" or
// "0", else (unset or empty) the suite's `suite_default`. Any other value is an error that names
// the setting.
Expected<bool> read_background_removal(const settings::Source& source, bool suite_default);

// Hands the registered directory `path`, named by `description` in a warning, to the active
// remover, which removes it as release_temp_directory() does and then lets go of its `lock`; all
// three are moved from when it is taken. False, with all unchanged, when no remover is active or
// it cannot take more (its thread could not be started, or a directory waits already: one thread
// removes one home at a time, and a case that finds it behind removes its own, so that removals
// keep pace with many workers): the caller removes the directory itself.
bool remove_in_background(std::filesystem::path& path, std::string& description, DirectoryLock& lock);

// Whether a remover is active on this process.
bool background_removal_active();

// Removes the registered directory `path` with everything in it (remove_tree), names each mount
// left in place on standard error, and then unregisters it (temp_directory.cpp).
void release_temp_directory(const std::filesystem::path& path, const std::string& description) noexcept;

}  // namespace harness
