// The expected pieces of one stream lined up with the lines of what was printed: which pieces still
// match their part, which no longer match, and which printed lines no piece covers. Bless rewrites a
// stream from it, and the diff shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "golden_cli/transcript.h"

namespace golden_cli {

enum class StepKind {
    Keep,    // `piece` matches the printed lines [first_line, first_line + line_count)
    Remove,  // `piece` matches nothing that was printed
    Add,     // the printed line `first_line` is matched by no piece
};

struct AlignmentStep {
    StepKind kind = StepKind::Keep;
    std::size_t piece = 0;       // Keep, Remove
    std::size_t first_line = 0;  // Keep, Add
    std::size_t line_count = 0;  // Keep: one, or any number for an AnyLines piece; Add: one
};

// The most pieces kept, in order, with every printed line covered by exactly one kept piece or
// added. A Line, Pattern or Bytes piece is kept with one printed line (as output_lines() cuts them)
// that it matches whole; an AnyLines piece with any run of lines. Of alignments that keep as many,
// the one that puts changed lines where pieces were removed wins, and then the one that adds the
// fewest lines: a changed line in the middle is replaced in place and leaves wildcards elsewhere
// alone. `pieces` holds no File piece.
//
// Its cost is bounded: equal leading and trailing lines are set aside first, and when what is left
// has more than `max_cells` pairs of (pieces + 1) x (lines + 1), it removes every piece left and
// adds every line left instead.
std::vector<AlignmentStep> align_stream(std::span<const ExpectedPiece> pieces, std::span<const std::string_view> lines,
                                        std::uint64_t max_cells = 1'000'000);

}  // namespace golden_cli
