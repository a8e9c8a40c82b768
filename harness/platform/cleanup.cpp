#include "harness/extend/cleanup.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "harness/temp_directory.h"

namespace harness {
namespace {

struct Registry {
    std::mutex mutex;
    // Taken by clean_up_before_exit() alone: a second call (an interrupt while the end of the run
    // cleans up) waits for the first and then does nothing.
    std::mutex cleaning;
    bool cleaned = false;
    std::vector<std::pair<ProcessTreeId, ProcessTreeEnder>> trees;
    std::vector<std::filesystem::path> directories;
    std::vector<std::filesystem::path> temp_files;
};

// Never destroyed: an interrupt may come while the program's static objects are being destroyed.
Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

template <class T>
void erase_one(std::vector<T>& items, const T& item) {
    const auto found = std::find(items.begin(), items.end(), item);
    if (found != items.end()) items.erase(found);
}

bool still_there(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

}  // namespace

CleanupHold hold_cleanup() { return CleanupHold(registry().mutex); }

void register_process_tree(const CleanupHold&, ProcessTreeId tree, ProcessTreeEnder end) {
    registry().trees.emplace_back(tree, end);
}

void unregister_process_tree(ProcessTreeId tree) {
    const CleanupHold hold = hold_cleanup();
    auto& trees = registry().trees;
    const auto found = std::find_if(trees.begin(), trees.end(), [&](const auto& entry) { return entry.first == tree; });
    if (found != trees.end()) trees.erase(found);
}

void register_directory(const CleanupHold&, const std::filesystem::path& directory) {
    registry().directories.push_back(directory);
}

void unregister_directory(const std::filesystem::path& directory) {
    const CleanupHold hold = hold_cleanup();
    erase_one(registry().directories, directory);
}

void register_temp_file(const CleanupHold&, const std::filesystem::path& file) {
    registry().temp_files.push_back(file);
}

void unregister_temp_file(const CleanupHold&, const std::filesystem::path& file) {
    erase_one(registry().temp_files, file);
}

void clean_up_before_exit() noexcept {
    Registry& state = registry();
    const std::lock_guard cleaning(state.cleaning);
    if (state.cleaned) return;
    state.cleaned = true;
    state.mutex.lock();  // never unlocked: the program ends after this
    for (const std::filesystem::path& file : state.temp_files) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
    for (const auto& [tree, end] : state.trees) end(tree);
    // A process that is being ended may still create a file in a directory while it is removed.
    constexpr int attempts = 20;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        bool left = false;
        for (const std::filesystem::path& directory : state.directories) {
            remove_tree(directory);
            left = left || still_there(directory);
        }
        if (!left) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

}  // namespace harness
