// The expected pieces of one stream lined up with what was printed: which pieces still match their
// part, which no longer match, and which printed lines no piece covers. Bless rewrites a stream from
// it, and the diff shows it. Each piece is matched by the same rule as the check (piece_match.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "golden_cli/transcript.h"

namespace golden_cli {

enum class StepKind {
    Keep,    // `piece` matches its part of what was printed
    Remove,  // `piece` matches nothing that was printed
    Add,     // the printed bytes [from, to) are matched by no piece
};

struct AlignmentStep {
    StepKind kind = StepKind::Keep;
    std::size_t piece = 0;  // Keep, Remove
    std::size_t from = 0;   // Add: one printed line, or the part of one line that no piece before took
    std::size_t to = 0;
};

// The most pieces kept, in order, with every printed byte covered by exactly one kept piece or
// added. A piece is kept where PieceMatcher says it matches, from the place where the pieces before
// it ended: a Bytes piece may end inside a line, and the next piece starts there. What is added
// runs from such a place to the end of its line. Of alignments that keep as many, the one that
// puts changed lines where pieces were removed wins, and then the one that adds the fewest: a
// changed line in the middle is replaced in place and leaves wildcards elsewhere alone.
//
// So every piece is kept and nothing is added exactly when stream_matches() holds. `pieces` holds
// no File piece.
//
// Its cost is bounded: the leading pieces that match, and the trailing Line and Bytes pieces that
// match, are set aside first (in a match they can only match there), and when what is left has
// more than `max_cells` pairs of (pieces + 1) x (places + 1), where places are the line starts and
// the ends of Bytes pieces, it keeps every piece left when they match what is left, and otherwise
// removes every piece left and adds every line left.
std::vector<AlignmentStep> align_stream(std::span<const ExpectedPiece> pieces, std::string_view printed,
                                        std::uint64_t max_cells = 1'000'000);

}  // namespace golden_cli
