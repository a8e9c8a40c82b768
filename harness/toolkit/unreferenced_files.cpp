// The unreferenced check of a GoldenSuite: the record of what the cases read, and the walk of the
// golden directory (or the scope a suite set) for the files that no case read.
#include <algorithm>
#include <cstdio>
#include <system_error>

#include "harness/golden.h"
#include "harness/path_text.h"
#include "harness/setting_value.h"

namespace harness {

namespace {

void error_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

bool inside(const std::filesystem::path& file, const std::filesystem::path& directory) {
    const std::filesystem::path relative = file.lexically_relative(directory);
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

void GoldenSuite::note_referenced(const std::filesystem::path& file) {
    const std::lock_guard lock(referenced_mutex_);
    referenced_.insert(file.lexically_normal());
}

void GoldenSuite::note_referenced_tree(const std::filesystem::path& directory) {
    const std::lock_guard lock(referenced_mutex_);
    referenced_trees_.push_back(directory.lexically_normal());
}

void GoldenSuite::set_reference_scope(ReferenceScope scope) { reference_scope_ = std::move(scope); }

bool GoldenSuite::audit_unreferenced(bool every_case_ran, bool passed) {
    // A failed case may have stopped before it read its files: list them, remove none.
    const UnreferencedMode mode = passed ? settings_.unreferenced : UnreferencedMode::List;
    if (settings_.unreferenced == UnreferencedMode::Off) return true;
    if (!every_case_ran) {
        error_line(
            "note: unreferenced files are not judged: this run did not run every case (a filter, --skip, a shard or an "
            "ignored case left some out)");
        return true;
    }
    const std::vector<std::filesystem::path> roots =
        reference_scope_.roots.empty() ? std::vector{directory()} : reference_scope_.roots;
    std::vector<std::filesystem::path> found;
    {
        const std::lock_guard lock(referenced_mutex_);
        for (const std::filesystem::path& root : roots) {
            std::error_code error;
            // Links to directories are listed as files, never followed.
            for (auto entry = std::filesystem::recursive_directory_iterator(root, error);
                 !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
                const auto type = entry->symlink_status(error).type();
                if (error || type == std::filesystem::file_type::directory) continue;
                const std::filesystem::path file = entry->path().lexically_normal();
                if (referenced_.contains(file)) continue;
                if (std::any_of(referenced_trees_.begin(), referenced_trees_.end(),
                                [&](const auto& tree) { return inside(file, tree); })) {
                    continue;
                }
                if (reference_scope_.candidate && !reference_scope_.candidate(file)) continue;
                found.push_back(file);
            }
            if (error) error_line("note: cannot read all of " + quoted_path(root) + " for unreferenced files");
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    bool clean = true;
    if (!found.empty() && mode != settings_.unreferenced) {
        error_line("note: no unreferenced file is removed after a run in which a case failed");
    }
    for (const std::filesystem::path& file : found) {
        if (mode == UnreferencedMode::List) {
            error_line("unreferenced " + display_path(file));
            clean = false;
            continue;
        }
        // Only a regular file is removed, checked without following a link, so a link is never
        // removed nor followed to a file elsewhere.
        std::error_code error;
        if (std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::regular) {
            error_line("unreferenced " + display_path(file) + " (not removed: it is not a regular file)");
            clean = false;
        } else if (std::filesystem::remove(file, error); error) {
            error_line("unreferenced " + display_path(file) + " (not removed: " + error.message() + ")");
            clean = false;
        } else {
            error_line("removed " + display_path(file));
        }
    }
    return clean;
}

}  // namespace harness
