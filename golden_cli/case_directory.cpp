#include "golden_cli/case_directory.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "harness/error.h"
#include "harness/file_io.h"
#include "harness/path_text.h"
#include "harness/setting_value.h"
#include "harness/text.h"

namespace golden_cli {
namespace {

using Found = std::variant<std::vector<TranscriptFile>, std::string>;

std::string cannot_read(const std::filesystem::path& directory, std::error_code error) {
    return "cannot read the case directory " + harness::quoted_path(directory) + ": " +
           harness::render_error_plain(harness::as_os_error(error));
}

}  // namespace

Found find_transcripts(std::span<const std::filesystem::path> directories) {
    // By name, so that a second file of the same name is seen at once.
    std::map<std::string, std::filesystem::path> found;
    for (const std::filesystem::path& directory : directories) {
        std::error_code error;
        if (!std::filesystem::is_directory(directory, error)) {
            if (error && error != std::errc::no_such_file_or_directory) return cannot_read(directory, error);
            return "the case directory " + harness::quoted_path(directory) + " is not a directory";
        }
        std::filesystem::recursive_directory_iterator entry(directory, error);
        for (; !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
            const std::filesystem::path& path = entry->path();
            const bool markdown =
                path.filename().native().ends_with(std::filesystem::path(markdown_file_extension).native());
            if (!markdown && !path.filename().native().ends_with(std::filesystem::path(transcript_extension).native()))
                continue;
            std::error_code type_error;
            if (!entry->is_regular_file(type_error)) continue;
            std::filesystem::path relative = path.lexically_relative(directory);
            relative.replace_extension();
            const std::u8string generic = relative.generic_u8string();
            std::string name(generic.begin(), generic.end());
            if (!harness::is_valid_utf8(name)) {
                return "the transcript " + harness::quoted_path(path) + " has a name that is not UTF-8 text";
            }
            // A Markdown file's cases are named below its name ("README/1"), so that name is free.
            const auto [place, inserted] = found.emplace(markdown ? name + "/" : std::move(name), path);
            if (!inserted) {
                return "two transcripts give the case name " + harness::quoted_text(place->first) + ": " +
                       harness::quoted_path(place->second) + " and " + harness::quoted_path(path);
            }
        }
        if (error) return cannot_read(directory, error);
    }
    std::vector<TranscriptFile> files;
    files.reserve(found.size());
    for (auto& [name, file] : found) {
        files.push_back({name.ends_with('/') ? name.substr(0, name.size() - 1) : name, std::move(file)});
    }
    return files;
}

}  // namespace golden_cli
