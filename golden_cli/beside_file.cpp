/*
 * Checks and resolves the relative paths that a transcript's `@` forms name. beside_file_problem
 * vets a path as text before anything touches the disk, and beside_file joins an accepted path to
 * a directory. beside_place splits a transcript's location into its case directory and its own
 * directory below that, climbing one parent for each '/' in the case name.
 */
#include "golden_cli/beside_file.h"

#include "harness/path_text.h"
#include "harness/text.h"

namespace golden_cli {

harness::Error beside_file_problem(std::string_view relative) {
    const std::string quoted = harness::quoted_text(relative);
    if (relative.empty()) return harness::Error("the file path is empty");
    if (relative.front() == '/')
        return harness::Error("the file path " + quoted + " is absolute; name a file beside the transcript");
    if (relative.find_first_of("\\:") != std::string_view::npos) {
        return harness::Error("the file path " + quoted + " holds '\\' or ':'; separate directories with '/'");
    }
    std::string_view rest = relative;
    // Checks one component per round; an empty one also catches a leading, trailing or doubled
    // '/', so "a//b" stops at its empty second component.
    while (true) {
        const std::size_t end = std::min(rest.find('/'), rest.size());
        const std::string_view component = rest.substr(0, end);
        if (component.empty() || component == "." || component == "..") {
            return harness::Error("the file path " + quoted +
                                  " has an empty, \".\" or \"..\" component; name a file "
                                  "beside the transcript");
        }
        if (end == rest.size()) return harness::Error::success();
        rest.remove_prefix(end + 1);
    }
}

std::filesystem::path beside_file(const std::filesystem::path& directory, std::string_view relative) {
    return directory / harness::path_from_utf8(relative);
}

BesidePlace beside_place(const std::filesystem::path& file, std::string_view case_name) {
    BesidePlace place;
    place.case_directory = file.parent_path();
    const std::size_t slash = case_name.rfind('/');
    if (slash == std::string_view::npos) return place;
    place.transcript_directory = std::string(case_name.substr(0, slash + 1));
    // For case name "kro/help", the transcript directory is "kro/", and the case directory is one
    // parent above the file's directory.
    for (const char c : place.transcript_directory) {
        if (c == '/') place.case_directory = place.case_directory.parent_path();
    }
    return place;
}

}  // namespace golden_cli
