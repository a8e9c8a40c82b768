// Finding the transcripts of a run: every `*.transcript` file below the case directories, each
// named by its path relative to its directory, found anew at every start so that a new file needs
// no rebuild.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace golden_cli {

inline constexpr std::string_view transcript_extension = ".transcript";
// A Markdown file, whose transcript blocks are cases (markdown_cases.h).
inline constexpr std::string_view markdown_file_extension = ".md";

struct TranscriptFile {
    // The path below the case directory without the extension, with '/' separators: "kro/help".
    std::string name;
    // The case directory as it was given joined with the path below it: how messages name the file.
    std::filesystem::path file;
};

// Every regular file (or link to one) whose name ends in ".transcript" or ".md" below each directory, at
// any depth, sorted by name; links to directories are not entered. The error, as a sentence: a
// directory that does not exist or cannot be read, a file name that is not UTF-8 text, or two
// files that give one name (both named).
std::variant<std::vector<TranscriptFile>, std::string> find_transcripts(
    std::span<const std::filesystem::path> directories);

}  // namespace golden_cli
