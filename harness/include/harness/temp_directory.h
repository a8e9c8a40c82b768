// A new, uniquely named directory directly inside the system's temporary directory, readable and
// writable by its owner alone, and the removal of such a tree without ever following a link that
// somebody planted inside it. temp_directory_posix.cpp and temp_directory_windows.cpp implement
// both; TempDirectory owns one such directory (temp_directory.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "harness/error.h"
#include "harness/expected.h"
#include "harness/source_location.h"

namespace harness {

// The mark of a live owner on a directory it made: a lock held for as long as this lives (an
// flock(2) on the directory on POSIX; nothing on Windows). Move-only; none by default.
class DirectoryLock {
public:
    DirectoryLock() = default;
    explicit DirectoryLock(std::intptr_t handle) : handle_(handle) {}
    DirectoryLock(DirectoryLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    DirectoryLock& operator=(DirectoryLock&& other) noexcept;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    ~DirectoryLock();

private:
    std::intptr_t handle_ = -1;
};

struct TempDirectoryResult {
    // The directory made, always absolute; on failure the path the last attempt tried to create
    // (with a placeholder for the unique suffix when the temporary directory itself is unusable).
    std::filesystem::path path;
    std::error_code error;
    // Held from right after the directory was made: while it lives, no later run takes the
    // directory for stale.
    DirectoryLock lock;
};

// Makes `<temp>/<prefix><unique suffix>`, retrying with a new suffix when the name is taken.
// A relative temporary directory is first made absolute against the working directory. The
// suffix names the process (POSIX: `<pid>-XXXXXX`), so that a later run can tell that its maker
// is gone (remove_stale_temp_directories).
TempDirectoryResult create_private_temp_directory(std::string_view prefix);

struct StaleRemoval {
    std::filesystem::path temp;  // the temporary directory looked in
    std::size_t removed = 0;     // how many stale directories were removed
};

// Removes the directories that create_private_temp_directory() made in the temporary directory
// whose makers ended without removing them (a killed run): one is stale when its name has the
// form `<prefix>.<pid>-<suffix>`, it is a directory (not a link) of this user, the process it names
// is gone, and nobody holds its lock. Each is removed as remove_tree() removes it: links are never
// followed and mounts never entered. POSIX only; nothing on Windows.
StaleRemoval remove_stale_temp_directories() noexcept;

// Removes `root` and everything below it. Links (symbolic links, junctions) are removed as links;
// their targets are never entered or touched, even when the tree changes while it is removed. The
// removal stays on the root's file system: a directory on another one, or a mount point (a bind
// mount too; a mounted folder on Windows), is neither entered nor changed, and stays with its
// parents. Errors are swallowed: whatever cannot be removed stays. Returns the directories left
// alone for lying elsewhere, below `root`; empty when there were none (or memory ran out).
std::vector<std::filesystem::path> remove_tree(const std::filesystem::path& root) noexcept;

// One private temporary directory, known to an interrupt's clean-up (cleanup.h) for as long as it
// is owned and removed with everything in it (remove_tree) when its owner lets go. Move-only.
class TempDirectory {
public:
    // How the warning about a mount left in place names the directory unless told otherwise.
    static constexpr std::string_view default_description = "a temporary directory";

    // Makes `<temp>/<prefix><unique suffix>` (create_private_temp_directory) and registers it under
    // the same clean-up hold, so that no interrupt falls between the two. The error names the path
    // that was tried. `description` names the directory in the warning below.
    static Expected<TempDirectory> create(std::string_view prefix,
                                          std::string description = std::string(default_description));

    // Takes over the existing directory `path`, absolute, and registers it in the same way.
    explicit TempDirectory(std::filesystem::path path, std::string description = std::string(default_description));
    TempDirectory(TempDirectory&& other) noexcept;
    TempDirectory& operator=(TempDirectory&& other) noexcept;
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    // Removes the tree, then unregisters it; errors leave the remains behind. Each mount left in
    // place is named on standard error: `warning: left "<path>" in place: <description> is removed
    // without entering a file system mounted in it`.
    ~TempDirectory();

    // Absolute; empty once moved from.
    const std::filesystem::path& path() const { return path_; }

    // With `relative` taken below the directory: make a directory with its missing parents, or
    // create or replace a file with exactly `bytes` (file_io.h); the error names the full path
    // (Error::at_path).
    // Each holds off an interrupt's clean-up while it runs, and once the clean-up has begun it
    // waits for the program's end instead, so a directory the clean-up removed is never made again.
    Error make_directories(const std::filesystem::path& relative) const;
    Error write_file(const std::filesystem::path& relative, std::string_view bytes) const;

private:
    TempDirectory() = default;
    void release() noexcept;

    std::filesystem::path path_;
    std::string description_;
    DirectoryLock lock_;  // released after the removal
};

// TempDirectory::create() inside a case: a failure stops the case with the set-up sentence, then
// "cannot make", the path that was tried and the system's reason, reported at `location`.
TempDirectory make_temp_directory(std::string_view prefix, SourceLocation location = SourceLocation::current());

}  // namespace harness
