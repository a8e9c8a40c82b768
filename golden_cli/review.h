// `golden_cli review`: each pending change shown hunk by hunk against its original, with the
// answers of `git add -p`: y take this hunk, n leave it, a take it and the rest of this file, d leave
// it and the rest of this file, q quit, ? help.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "golden_cli/pending.h"
#include "harness/settings.h"

namespace golden_cli {

// One change between two texts' lines: the lines [old_from, old_to) of the original give way to
// [new_from, new_to) of the pending text.
struct LineHunk {
    std::size_t old_from = 0, old_to = 0;
    std::size_t new_from = 0, new_to = 0;
};

// The lines of `text`, each with its line end.
std::vector<std::string_view> split_lines(std::string_view text);

// The hunks that turn `old_lines` into `new_lines`, by a longest common sequence of lines: lines
// outside every hunk are the same in both. Past a fixed budget of work, one hunk of everything
// between the common first and last lines.
std::vector<LineHunk> line_hunks(std::span<const std::string_view> old_lines,
                                 std::span<const std::string_view> new_lines);

// The original with the hunks whose `take` is true applied, and the rest left as it was.
std::string apply_hunks(std::span<const std::string_view> old_lines, std::span<const std::string_view> new_lines,
                        std::span<const LineHunk> hunks, const std::vector<bool>& take);

// Asks per hunk on the terminal (standard input and output) and writes what was taken; a file all
// of whose hunks were answered loses its pending file. `color_argument` is --color's value ("" when
// not given): always, never, or auto (colour when standard output is a terminal and NO_COLOR is
// unset or empty). Without a terminal on standard input it says so and returns 2; 101 when a file
// could not be written, else 0.
int review_changes(std::span<const PendingChange> changes, const harness::settings::Lookup& environment,
                   std::string_view color_argument);

}  // namespace golden_cli
