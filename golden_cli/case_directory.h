// Finding the transcripts of a run: every `*.transcript` file below the case directories, each
// named by its path relative to its directory, found anew at every start so that a new file needs
// no rebuild.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "harness/expected.h"

namespace golden_cli {

inline constexpr std::string_view transcript_extension = ".transcript";
// A Markdown file, whose transcript blocks are cases (markdown_cases.h).
inline constexpr std::string_view markdown_file_extension = ".md";

struct TranscriptFile {
    // The path below the case directory without the extension, with '/' separators: "kro/help".
    std::string name;
    // The case directory as it was given joined with the path below it: how messages name the file.
    std::filesystem::path file;
    // Why the entry cannot be a case, as a sentence that names it; empty when it is a regular file
    // (or a link to one) with a UTF-8 name. Such an entry is a case that fails with this reason.
    std::string problem;
};

// The case directory that `file` was found in, as it was given: `file.file` without the names of
// `file.name`.
std::filesystem::path case_directory_of(const TranscriptFile& file);

// Every entry whose name ends in ".transcript", and every regular file (or link to one) whose
// name ends in ".md", below each directory, at any depth, sorted by
// name; links to directories are not entered. One that is not a regular file or a link to one (a
// dangling link, a FIFO, a directory) or whose name is not UTF-8 text is found with its problem,
// named with its bad bytes as \xHH escapes; no file is opened here. The error, as a sentence: a
// directory that does not exist or cannot be read, or two files that give one name (both named).
harness::Expected<std::vector<TranscriptFile>> find_transcripts(std::span<const std::filesystem::path> directories);

}  // namespace golden_cli
