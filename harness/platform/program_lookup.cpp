/*
 * Turns a command's first word into the program to run. choose_program tries the program under
 * test first, then a PATH search through find_on_path, then an absolute path; otherwise it returns
 * an error sentence. find_on_path walks the entries that split_path_list cuts out of the list.
 */
#include "platform/program_lookup.h"

#include "harness/path_text.h"
#include "harness/text.h"
#include "platform/system_conventions.h"

namespace harness::platform {

std::vector<std::filesystem::path> split_path_list(const std::filesystem::path& list) {
    const std::filesystem::path::string_type& text = list.native();
    const auto separator = path_list_separator();
    std::vector<std::filesystem::path> paths;
    std::size_t start = 0;
    // The loop runs one step past the last separator so that the final entry is read, and empty
    // entries are skipped: "a::b:" gives a and b, and empty text gives nothing.
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::filesystem::path::string_type::npos) end = text.size();
        if (end > start) paths.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

std::optional<std::filesystem::path> find_on_path(std::string_view name, const std::filesystem::path& path_list,
                                                  std::string_view pathext) {
    const std::vector<std::string> names = candidate_file_names(name, pathext);
    for (const std::filesystem::path& directory : split_path_list(path_list)) {
        if (!directory.is_absolute()) continue;
        // Each directory tries every candidate name before the next directory is looked at.
        for (const std::string& file_name : names) {
            std::filesystem::path candidate = directory / harness::path_from_utf8(file_name);
            if (is_runnable_file(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

harness::Expected<std::filesystem::path> choose_program(std::string_view written, std::string_view word,
                                                        const ProgramSearch& search) {
    constexpr std::string_view program_placeholder = "%{program}";
    // This compares the word as written, so only the literal placeholder selects the program under
    // test, and a substitution that yields it does not.
    if (written == program_placeholder) {
        if (search.program_under_test) return *search.program_under_test;
        return harness::Error("%{program} names no program: give one with --program or GOLDEN_CLI_PROGRAM");
    }
    // This is checked before PATH, so "kro" runs the program under test even when a kro lies on
    // PATH.
    if (search.program_under_test && !word.empty() && word == harness::utf8_of(search.program_under_test->stem())) {
        return *search.program_under_test;
    }
    const std::filesystem::path path = harness::path_from_utf8(word);
    if (word.empty()) return harness::Error("the command names no program (its first word is empty)");
    // A bare name has neither part. On Windows, "C:kro" has a root name but is not absolute, so it
    // is refused below.
    if (!path.has_parent_path() && !path.has_root_name()) {
        if (auto found = find_on_path(word, search.path_list, search.pathext)) return *std::move(found);
        return harness::Error("the program " + harness::quoted_text(word) + " is not found on PATH");
    }
    if (path.is_absolute()) return path;
    return harness::Error("the program " + harness::quoted_text(word) +
                          " is a relative path, which would depend on where golden_cli runs: name the program under "
                          "test, a program on PATH or an absolute path (%{home}/... for a file in the case's home)");
}

}  // namespace harness::platform
