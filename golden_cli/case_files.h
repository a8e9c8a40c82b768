// The files of a case's home that the transcript's directory provides: the configuration's fixture
// directory and the `<name>.in/` directory beside the transcript, copied into the home before its
// first command.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace golden_cli {

// The directory of files copied into the home of the transcript `transcript`: `<name>.in` beside it.
std::filesystem::path input_directory(const std::filesystem::path& transcript);

// Copies the tree below `from` into the directory `into`, over what is there. A symbolic link is
// copied as a link, as it reads, and never followed, so nothing outside `from` is read through it.
// Why it failed, as a sentence; none when every file was copied.
std::optional<std::string> copy_tree(const std::filesystem::path& from, const std::filesystem::path& into);

}  // namespace golden_cli
