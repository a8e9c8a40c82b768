/*
 * Walks the case directories and collects every transcript and Markdown file as a named case,
 * without opening any file. Each name is the entry's path below its directory, without the
 * extension. A map keyed by that name keeps the result sorted and turns a second file with the
 * same name into an error. Entries that cannot be cases are kept with a sentence in `problem`,
 * except Markdown files, which are then dropped. case_directory_of undoes the naming by climbing
 * one parent for each '/' in the name.
 */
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

using Found = harness::Expected<std::vector<TranscriptFile>>;

std::string cannot_read(const std::filesystem::path& directory, std::error_code error) {
    return "cannot read the case directory " + harness::quoted_path(directory) + ": " +
           harness::render_error_plain(harness::as_os_error(error));
}

// The bytes of `name` with each byte that is no part of a UTF-8 character as \xHH.
std::string escaped_name(std::string_view name) {
    std::string escaped;
    // Steps by whole characters where decode_utf8 succeeds and by single bytes where it fails, so
    // valid characters are copied unchanged and only stray bytes become \xHH.
    for (std::size_t at = 0; at < name.size();) {
        if (const auto character = harness::decode_utf8(name.substr(at))) {
            escaped += name.substr(at, character->length);
            at += character->length;
        } else {
            escaped += harness::hex_escape(static_cast<unsigned char>(name[at]));
            ++at;
        }
    }
    return escaped;
}

std::string kind_of(std::filesystem::file_type type) {
    switch (type) {
        case std::filesystem::file_type::directory: return "a directory";
        case std::filesystem::file_type::fifo: return "a FIFO";
        case std::filesystem::file_type::character: return "a character device";
        case std::filesystem::file_type::block: return "a block device";
        case std::filesystem::file_type::socket: return "a socket";
        default: return "a special file";
    }
}

// Why the entry cannot be read as a transcript, from its status alone (a FIFO is never opened);
// empty when it is a regular file or a link to one.
std::string entry_problem(const std::filesystem::directory_entry& entry) {
    std::error_code error;
    // symlink_status judges the entry itself, so a link is seen as a link before anything is
    // followed; status() below then follows it.
    const std::filesystem::file_status own = entry.symlink_status(error);
    if (error) return "cannot be looked at: " + harness::render_error_plain(harness::as_os_error(error));
    if (own.type() == std::filesystem::file_type::regular) return {};
    if (own.type() != std::filesystem::file_type::symlink) return "is " + kind_of(own.type()) + ", not a regular file";
    const std::filesystem::file_status target = entry.status(error);
    if (error || target.type() == std::filesystem::file_type::not_found) {
        // A missing target counts as dangling whether status() reported not_found with no error or
        // set no_such_file_or_directory; any other error means the link could not be followed.
        if (!error || error == std::errc::no_such_file_or_directory) return "is a dangling link";
        return "is a link that cannot be followed: " + harness::render_error_plain(harness::as_os_error(error));
    }
    if (target.type() == std::filesystem::file_type::regular) return {};
    return "is a link to " + kind_of(target.type()) + ", not a regular file";
}

}  // namespace

Found find_transcripts(std::span<const std::filesystem::path> directories) {
    // By name, so that a second file of the same name is seen at once.
    struct Entry {
        std::filesystem::path file;
        std::string problem;
    };
    std::map<std::string, Entry> found;
    for (const std::filesystem::path& directory : directories) {
        std::error_code error;
        // A missing path gets the plain "not a directory" sentence; only other failures carry the
        // system error.
        if (!std::filesystem::is_directory(directory, error)) {
            if (error && error != std::errc::no_such_file_or_directory) {
                return harness::Error(cannot_read(directory, error));
            }
            return harness::Error("the case directory " + harness::quoted_path(directory) + " is not a directory");
        }
        std::filesystem::recursive_directory_iterator entry(directory, error);
        // increment(error) ends the walk at the first read error, which is reported after the loop
        // as a failure to read the whole directory.
        for (; !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
            const std::filesystem::path& path = entry->path();
            const bool markdown =
                path.filename().native().ends_with(std::filesystem::path(markdown_file_extension).native());
            if (!markdown && !path.filename().native().ends_with(std::filesystem::path(transcript_extension).native()))
                continue;
            std::string problem = entry_problem(*entry);
            // A Markdown file that is no regular file holds no cases, as other files of the tree do not.
            if (markdown && !problem.empty()) continue;
            // With the extension removed, "cases/kro/help.transcript" under "cases" becomes
            // "kro/help".
            std::filesystem::path relative = path.lexically_relative(directory);
            relative.replace_extension();
            const std::u8string generic = relative.generic_u8string();
            std::string name(generic.begin(), generic.end());
            // A non-UTF-8 name is replaced by its escaped form, and this problem replaces any
            // earlier one from entry_problem.
            if (!harness::is_valid_utf8(name)) {
                name = escaped_name(name);
                problem = "has a name that is not UTF-8 text";
            }
            if (!problem.empty()) {
                problem =
                    (markdown ? "the Markdown file " : "the transcript ") + harness::quoted_path(path) + " " + problem;
            }
            // A Markdown file's cases are named below its name ("README/1"), so that name is free.
            const auto [place, inserted] =
                found.emplace(markdown ? name + "/" : std::move(name), Entry{path, std::move(problem)});
            // `place` points at the entry already stored, so the message names the first file
            // found before the new one.
            if (!inserted) {
                return harness::Error("two transcripts give the case name " + harness::quoted_text(place->first) +
                                      ": " + harness::quoted_path(place->second.file) + " and " +
                                      harness::quoted_path(path));
            }
        }
        if (error) return harness::Error(cannot_read(directory, error));
    }
    std::vector<TranscriptFile> files;
    files.reserve(found.size());
    for (auto& [name, entry] : found) {
        // The trailing '/' that kept Markdown keys apart is dropped here: the key "README/" comes
        // back as "README".
        files.push_back({name.ends_with('/') ? name.substr(0, name.size() - 1) : name, std::move(entry.file),
                         std::move(entry.problem)});
    }
    return files;
}

std::filesystem::path case_directory_of(const TranscriptFile& file) {
    std::filesystem::path directory = file.file.parent_path();
    // Each '/' in the name is one level above the file's own directory: "kro/help" climbs once,
    // back to the directory it was found in.
    for (const char c : file.name) {
        if (c == '/') directory = directory.parent_path();
    }
    return directory;
}

}  // namespace golden_cli
