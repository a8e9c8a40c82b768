// A new, uniquely named directory directly inside the system's temporary directory, readable and
// writable by its owner alone, and the removal of such a tree without ever following a link that
// somebody planted inside it. temp_directory_posix.cpp and temp_directory_windows.cpp implement
// both.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace harness {

struct TempDirectoryResult {
    // The directory made, always absolute; on failure the path the last attempt tried to create
    // (with a placeholder for the unique suffix when the temporary directory itself is unusable).
    std::filesystem::path path;
    std::error_code error;
};

// Makes `<temp>/<prefix><unique suffix>`, retrying with a new suffix when the name is taken.
// A relative temporary directory is first made absolute against the working directory.
TempDirectoryResult create_private_temp_directory(std::string_view prefix);

// Removes `root` and everything below it. Links (symbolic links, junctions) are removed as links;
// their targets are never entered or touched, even when the tree changes while it is removed. The
// removal stays on the root's file system: a directory on another one, or a mount point (a bind
// mount too; a mounted folder on Windows), is neither entered nor changed, and stays with its
// parents. Errors are swallowed: whatever cannot be removed stays. Returns the directories left
// alone for lying elsewhere, below `root`; empty when there were none (or memory ran out).
std::vector<std::filesystem::path> remove_tree(const std::filesystem::path& root) noexcept;

}  // namespace harness
