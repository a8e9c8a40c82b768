// The files of a case's home that the transcript's directory provides: the configuration's fixture
// directory and the `<name>.in/` directory beside the transcript, copied into the home before its
// first command; and the `<name>.out/` directory, whose files the home must hold after the last.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "golden_cli/transcript.h"
#include "harness/expected.h"

namespace golden_cli {

// The directory of files copied into the home of the transcript `transcript`: `<name>.in` beside it.
std::filesystem::path input_directory(const std::filesystem::path& transcript);

// Copies the tree below `from` into the directory `into`, which exists, over what is there. A symbolic link is
// copied as a link, as it reads, and never followed, so nothing outside `from` is read through it.
// Why it failed, as a sentence; Error::success() when every file was copied.
harness::Error copy_tree(const std::filesystem::path& from, const std::filesystem::path& into);

// The directory of files that the home must hold after the last command: `<name>.out` beside it.
std::filesystem::path output_directory(const std::filesystem::path& transcript);

// The relative paths ('/'-separated) of the regular files below `directory`, sorted; links and
// other entries are left out. Empty when it does not exist. The error, as a sentence.
harness::Expected<std::vector<std::string>> expected_files(const std::filesystem::path& directory);

// The relative paths ('/'-separated) of the regular files below the home `home` after the last
// command, sorted, for bless to add to `<name>.out/` under the %bless-out-tree mark: links are left
// out and never followed, and so is the top directory `skipped` (the home's temporary directory).
// The error, as a sentence.
harness::Expected<std::vector<std::string>> home_tree_files(const std::filesystem::path& home,
                                                            std::string_view skipped);

// Why `relative` cannot be written below the directory `directory` without following a link: the
// directory or one on the way to the file is a link, or the file is one or is not a regular file.
// Error::success() when it can; missing directories are made on the way.
harness::Error new_file_problem(const std::filesystem::path& directory, std::string_view relative);

// The pieces that an expected file's bytes stand for, as one stream of a command: each line is a
// `>` line of its bytes (Bytes where a `>` line could not hold it), except a line `>...`, which is
// any number of lines, and a line `>* pattern`, which is a line with wildcards.
std::vector<ExpectedPiece> expected_file_pieces(std::string_view bytes);

// The bytes of an expected file that `pieces` stand for: expected_file_pieces() reads them back.
std::string expected_file_bytes(std::span<const ExpectedPiece> pieces);

// The home's file at `relative`: its bytes, or why it is not there as a file, as a sentence ("is
// missing", "is a link, not a file", "is larger than ..."). A link is never followed, in the file's
// directories neither, and a file of more than `max_bytes` is not read.
struct HomeFile {
    std::optional<std::string> bytes;
    std::string problem;  // empty when bytes holds the file
};
HomeFile home_file(const std::filesystem::path& home, std::string_view relative, std::uintmax_t max_bytes);

}  // namespace golden_cli
