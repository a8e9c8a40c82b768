// The pattern of a `>*` line: `*` matches any run of bytes within the line, `\*` and `\\` stand for
// `*` and `\`, and every other byte stands for itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "golden_cli/notation.h"
#include "harness/expected.h"

namespace golden_cli {

class LinePattern {
public:
    // The pattern as a `>*` line writes it; an error at a `\` before anything but `*` or `\`, its
    // place the byte offset of that `\` (line 0).
    static harness::Expected<LinePattern> parse(std::string_view written);

    // Whether the whole of `line` (its line end removed) fits the pattern. Linear in the line's
    // length for each literal run between stars: the runs are found leftmost first, which is exact
    // for patterns whose only wildcard is `*`.
    bool matches(std::string_view line) const;

private:
    // The literal runs between the stars: one more than there are stars.
    std::vector<std::string> runs_;
};

}  // namespace golden_cli
