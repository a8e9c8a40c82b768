#include "golden_cli/stream_alignment.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <optional>

#include "golden_cli/line_pattern.h"

namespace golden_cli {
namespace {

class PieceMatcher {
public:
    PieceMatcher(std::span<const ExpectedPiece> pieces, std::span<const std::string_view> lines)
        : pieces_(pieces), lines_(lines) {
        patterns_.reserve(pieces.size());
        for (const ExpectedPiece& piece : pieces) {
            std::optional<LinePattern> pattern;
            if (piece.kind == ExpectedKind::Pattern) {
                auto parsed = LinePattern::parse(piece.text);
                // A pattern that does not parse (none read from a transcript) matches no line.
                if (auto* valid = std::get_if<LinePattern>(&parsed)) pattern = std::move(*valid);
            }
            patterns_.push_back(std::move(pattern));
        }
    }

    bool is_any_lines(std::size_t piece) const { return pieces_[piece].kind == ExpectedKind::AnyLines; }

    // Whether a piece other than AnyLines matches one printed line whole.
    bool matches(std::size_t piece, std::size_t line) const {
        const ExpectedPiece& expected = pieces_[piece];
        const std::string_view printed = lines_[line];
        switch (expected.kind) {
            case ExpectedKind::Line:
                return printed.size() == expected.text.size() + 1 && printed.back() == '\n' &&
                       printed.substr(0, expected.text.size()) == expected.text;
            case ExpectedKind::Pattern:
                return !printed.empty() && printed.back() == '\n' && patterns_[piece] &&
                       patterns_[piece]->matches(printed.substr(0, printed.size() - 1));
            case ExpectedKind::Bytes: return printed == expected.text;
            case ExpectedKind::AnyLines:
            case ExpectedKind::File: return false;
        }
        return false;
    }

private:
    std::span<const ExpectedPiece> pieces_;
    std::span<const std::string_view> lines_;
    std::vector<std::optional<LinePattern>> patterns_;
};

// The best alignment of pieces [first_piece, end_piece) with lines [first_line, end_line), by
// dynamic programming over the suffixes. A kept piece scores two, a piece replaced by one changed
// line one, and each line written (added or replacing) costs a fraction below one.
class MiddleAlignment {
public:
    MiddleAlignment(const PieceMatcher& matcher, std::size_t first_piece, std::size_t end_piece, std::size_t first_line,
                    std::size_t end_line)
        : matcher_(matcher),
          first_piece_(first_piece),
          first_line_(first_line),
          pieces_(end_piece - first_piece),
          lines_(end_line - first_line),
          weight_(static_cast<std::int64_t>(lines_) + 1),
          best_((pieces_ + 1) * (lines_ + 1)),
          absorbing_((pieces_ + 1) * (lines_ + 1), lowest) {
        for (std::size_t b = 0; b <= lines_; ++b) best(pieces_, b) = -static_cast<std::int64_t>(lines_ - b);
        for (std::size_t a = pieces_; a-- > 0;) {
            const bool any = matcher_.is_any_lines(first_piece_ + a);
            for (std::size_t b = lines_ + 1; b-- > 0;) {
                std::int64_t value = best(a + 1, b);
                if (b < lines_) value = std::max(value, best(a, b + 1) - 1);
                if (any) {
                    absorbing(a, b) = std::max(best(a + 1, b), b < lines_ ? absorbing(a, b + 1) : lowest);
                    value = std::max(value, 2 * weight_ + absorbing(a, b));
                } else if (b < lines_) {
                    value = std::max(value, best(a + 1, b + 1) + pair_score(a, b));
                }
                best(a, b) = value;
            }
        }
    }

    void append_steps(std::vector<AlignmentStep>& steps) const {
        std::size_t a = 0;
        std::size_t b = 0;
        while (a < pieces_ || b < lines_) {
            const std::int64_t value = best(a, b);
            const std::size_t piece = first_piece_ + a;
            if (a < pieces_ && matcher_.is_any_lines(piece) && value == 2 * weight_ + absorbing(a, b)) {
                const std::size_t start = b;
                while (b < lines_ && absorbing(a, b + 1) == absorbing(a, b)) ++b;
                assert(best(a + 1, b) == absorbing(a, b));
                steps.push_back({StepKind::Keep, piece, first_line_ + start, b - start});
                ++a;
            } else if (a < pieces_ && b < lines_ && !matcher_.is_any_lines(piece) &&
                       value == best(a + 1, b + 1) + pair_score(a, b)) {
                if (matcher_.matches(piece, first_line_ + b)) {
                    steps.push_back({StepKind::Keep, piece, first_line_ + b, 1});
                } else {
                    steps.push_back({StepKind::Remove, piece, 0, 0});
                    steps.push_back({StepKind::Add, 0, first_line_ + b, 1});
                }
                ++a;
                ++b;
            } else if (a < pieces_ && value == best(a + 1, b)) {
                steps.push_back({StepKind::Remove, piece, 0, 0});
                ++a;
            } else {
                assert(b < lines_ && value == best(a, b + 1) - 1);
                steps.push_back({StepKind::Add, 0, first_line_ + b, 1});
                ++b;
            }
        }
    }

private:
    static constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min() / 4;

    std::int64_t& best(std::size_t a, std::size_t b) { return best_[a * (lines_ + 1) + b]; }
    std::int64_t best(std::size_t a, std::size_t b) const { return best_[a * (lines_ + 1) + b]; }
    std::int64_t& absorbing(std::size_t a, std::size_t b) { return absorbing_[a * (lines_ + 1) + b]; }
    std::int64_t absorbing(std::size_t a, std::size_t b) const { return absorbing_[a * (lines_ + 1) + b]; }

    // A piece and a line taken together: kept when it matches, else replaced by the line.
    std::int64_t pair_score(std::size_t a, std::size_t b) const {
        return matcher_.matches(first_piece_ + a, first_line_ + b) ? 2 * weight_ : weight_ - 1;
    }

    const PieceMatcher& matcher_;
    std::size_t first_piece_;
    std::size_t first_line_;
    std::size_t pieces_;
    std::size_t lines_;
    std::int64_t weight_;                  // more than the lines that can be written, so that one point outweighs them
    std::vector<std::int64_t> best_;       // the best score of pieces a.. against lines b..
    std::vector<std::int64_t> absorbing_;  // the same, once AnyLines piece a is kept and its lines start at b
};

}  // namespace

std::vector<AlignmentStep> align_stream(std::span<const ExpectedPiece> pieces, std::span<const std::string_view> lines,
                                        std::uint64_t max_cells) {
    const PieceMatcher matcher(pieces, lines);
    std::vector<AlignmentStep> steps;
    std::size_t first_piece = 0;
    std::size_t first_line = 0;
    while (first_piece < pieces.size() && first_line < lines.size() && !matcher.is_any_lines(first_piece) &&
           matcher.matches(first_piece, first_line)) {
        steps.push_back({StepKind::Keep, first_piece++, first_line++, 1});
    }
    std::size_t end_piece = pieces.size();
    std::size_t end_line = lines.size();
    while (end_piece > first_piece && end_line > first_line && !matcher.is_any_lines(end_piece - 1) &&
           matcher.matches(end_piece - 1, end_line - 1)) {
        --end_piece;
        --end_line;
    }

    const std::uint64_t cells = (static_cast<std::uint64_t>(end_piece - first_piece) + 1) *
                                (static_cast<std::uint64_t>(end_line - first_line) + 1);
    if (cells > max_cells) {
        for (std::size_t piece = first_piece; piece < end_piece; ++piece)
            steps.push_back({StepKind::Remove, piece, 0, 0});
        for (std::size_t line = first_line; line < end_line; ++line) steps.push_back({StepKind::Add, 0, line, 1});
    } else {
        MiddleAlignment(matcher, first_piece, end_piece, first_line, end_line).append_steps(steps);
    }

    for (std::size_t piece = end_piece; piece < pieces.size(); ++piece) {
        steps.push_back({StepKind::Keep, piece, end_line + (piece - end_piece), 1});
    }
    return steps;
}

}  // namespace golden_cli
