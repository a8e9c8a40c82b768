// Which program a command of a transcript runs: the program under test, a program found on PATH
// by its name, or one named by an absolute path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/expected.h"

namespace harness::platform {

// The paths of a list such as PATH, in the system's own form, split at path_list_separator();
// empty entries are dropped.
std::vector<std::filesystem::path> split_path_list(const std::filesystem::path& list);

// The first runnable file (is_runnable_file) named `name` or one of its candidate file names
// (PATHEXT on Windows) in the directories of `path_list`, in order. Relative directories are
// passed over, and so are the empty entries that POSIX takes as the working directory: what they
// would find depends on where golden_cli runs, and a command runs in the case's home.
std::optional<std::filesystem::path> find_on_path(std::string_view name, const std::filesystem::path& path_list,
                                                  std::string_view pathext);

// What a program search needs beside the word: the program under test (absolute; none when
// neither --program nor GOLDEN_CLI_PROGRAM gives one) and the PATH and PATHEXT of the command.
struct ProgramSearch {
    std::optional<std::filesystem::path> program_under_test;
    std::filesystem::path path_list;
    std::string pathext;
};

// The program that a command's first word runs, or why there is none, as a sentence. `written` is
// the word as the transcript writes it, `word` the same with its substitutions made:
// - `%{program}` as written, or a word equal to the program under test's file name without its
//   extension ("kro" for kro.exe), is the program under test;
// - a word without a directory part is found on PATH (find_on_path);
// - an absolute path is run as it stands;
// - a relative path with a directory part is refused: it would depend on where golden_cli runs.
harness::Expected<std::filesystem::path> choose_program(std::string_view written, std::string_view word,
                                                        const ProgramSearch& search);

}  // namespace harness::platform
