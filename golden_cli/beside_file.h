// Files beside a transcript that its `@` forms name (`<@ input.txt`, `>@ expected/out.bin`): the
// one way a transcript reads or, in bless mode, writes a file of its own, kept inside the
// transcript's directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace golden_cli {

// Why `relative` cannot name a file beside a transcript, as a sentence; none when it can. It must
// be relative and '/'-separated, with no empty, "." or ".." component, no '\\' and no ':' (a
// Windows drive or stream).
std::optional<std::string> beside_file_problem(std::string_view relative);

// The file that `relative`, accepted by beside_file_problem, names beside a transcript in
// `directory`.
std::filesystem::path beside_file(const std::filesystem::path& directory, std::string_view relative);

}  // namespace golden_cli
