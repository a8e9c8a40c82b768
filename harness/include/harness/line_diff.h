// A readable line diff of a golden output against what the tool printed, for a failure message:
// a unified diff with every line shown as visible text, and a bounded cost whatever the outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace harness {

struct LineDiffLimits {
    // Unchanged lines shown around each change.
    std::size_t context_lines = 3;
    // Diff lines (hunk heads included) shown before the rest is cut and counted.
    std::size_t max_diff_lines = 200;
    // Bytes of one line shown before the rest of it is cut and counted.
    std::size_t max_line_bytes = 400;
    // The largest (shorter side + 1) x (both sides + 1), in lines, of the part that is left once
    // equal leading and trailing lines are set aside. It bounds the diff's work and memory; past
    // it the diff only says where the outputs first differ.
    std::uint64_t max_work = 1'000'000;
};

// The unified diff of `golden` (labelled `golden_label`) against `actual` (labelled "actual"):
// the two header lines, then hunks of "-" (golden only), "+" (actual only) and " " (both) lines.
// A line's text escapes backslashes, control characters and bytes that are not UTF-8 ("\t",
// "\x1b", "\xff"), and a line without a final line break is followed by a line that says so.
// Lines are joined by "\n", with none after the last. Meant for outputs that differ; two equal
// outputs give the header lines alone.
std::string line_diff(std::string_view golden, std::string_view actual, std::string_view golden_label,
                      const LineDiffLimits& limits = {});

}  // namespace harness
