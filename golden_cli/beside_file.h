// Files beside a transcript that its `@` forms name (`<@ input.txt`, `>@ expected/out.bin`): the
// one way a transcript reads or, in bless mode, writes a file of its own, kept inside the
// transcript's directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "harness/expected.h"

namespace golden_cli {

// Why `relative` cannot name a file beside a transcript, as a sentence; Error::success() when it
// can. It must
// be relative and '/'-separated, with no empty, "." or ".." component, no '\\' and no ':' (a
// Windows drive or stream).
harness::Error beside_file_problem(std::string_view relative);

// The file that `relative`, accepted by beside_file_problem, names beside a transcript in
// `directory`.
std::filesystem::path beside_file(const std::filesystem::path& directory, std::string_view relative);

// Where the files of one transcript's `@` forms are resolved (beneath_path.h): below its case
// directory, from the transcript's own directory, so that a link among them is followed only while
// it stays in the case directory.
struct BesidePlace {
    std::filesystem::path case_directory;  // the root no name or link may leave
    std::string transcript_directory;      // the transcript's directory below it: "" or "kro/"

    // `relative`, accepted by beside_file_problem, as a path below the case directory.
    std::string below(std::string_view relative) const { return transcript_directory + std::string(relative); }
};

// The place of the transcript `file` whose case is named `case_name` (its path below the case
// directory without the extension, '/'-separated: "kro/help").
BesidePlace beside_place(const std::filesystem::path& file, std::string_view case_name);

}  // namespace golden_cli
