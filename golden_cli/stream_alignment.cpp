#include "golden_cli/stream_alignment.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <optional>
#include <set>

#include "golden_cli/piece_match.h"

namespace golden_cli {
namespace {

constexpr std::uint32_t no_end = std::numeric_limits<std::uint32_t>::max();

// The best alignment of pieces [first_piece, end_piece) with the printed bytes [from, to), by
// dynamic programming over the places where a piece may start: `from`, every line start up to
// `to`, `to` itself, and where Bytes pieces end. A kept piece scores two, a piece replaced by the
// rest of a line one, and each part of a line written (added or replacing) costs a fraction below one.
class MiddleAlignment {
public:
    MiddleAlignment(const PieceMatcher& matcher, std::string_view printed, std::size_t first_piece,
                    std::size_t end_piece, std::size_t from, std::size_t to)
        : matcher_(matcher), printed_(printed), first_piece_(first_piece), pieces_(end_piece - first_piece), to_(to) {
        places_.push_back(from);
    }

    // Finds the places and the best score; false, with nothing else done, when there are more than
    // `max_cells` pairs of (pieces + 1) x (places + 1).
    bool solve(std::uint64_t max_cells) {
        if (!find_places(max_cells)) return false;
        const std::size_t count = places_.size();
        weight_ = static_cast<std::int64_t>(count) + 1;
        best_.assign((pieces_ + 1) * count, 0);
        absorbing_.assign((pieces_ + 1) * count, lowest);
        for (std::size_t k = count - 1; k-- > 0;) best(pieces_, k) = best(pieces_, next_[k]) - 1;
        for (std::size_t a = pieces_; a-- > 0;) {
            const bool any = matcher_.is_any_lines(first_piece_ + a);
            for (std::size_t k = count; k-- > 0;) {
                std::int64_t value = best(a + 1, k);
                if (k + 1 < count) value = std::max(value, best(a, next_[k]) - 1);
                if (any) {
                    absorbing(a, k) =
                        std::max(best(a + 1, k), line_after_[k] != no_end ? absorbing(a, line_after_[k]) : lowest);
                    value = std::max(value, 2 * weight_ + absorbing(a, k));
                } else {
                    if (end_of(a, k) != no_end) value = std::max(value, 2 * weight_ + best(a + 1, end_of(a, k)));
                    if (k + 1 < count) value = std::max(value, weight_ - 1 + best(a + 1, next_[k]));
                }
                best(a, k) = value;
            }
        }
        return true;
    }

    void append_steps(std::vector<AlignmentStep>& steps) const {
        const std::size_t last = places_.size() - 1;
        std::size_t a = 0;
        std::size_t k = 0;
        const auto add = [&] { steps.push_back({StepKind::Add, 0, places_[k], places_[next_[k]]}); };
        while (a < pieces_ || k < last) {
            const std::int64_t value = best(a, k);
            const std::size_t piece = first_piece_ + a;
            const bool any = a < pieces_ && matcher_.is_any_lines(piece);
            if (any && value == 2 * weight_ + absorbing(a, k)) {
                // As many lines as the best score allows.
                while (line_after_[k] != no_end && absorbing(a, line_after_[k]) == absorbing(a, k)) k = line_after_[k];
                assert(best(a + 1, k) == absorbing(a, k));
                steps.push_back({StepKind::Keep, piece, 0, 0});
                ++a;
            } else if (a < pieces_ && !any && end_of(a, k) != no_end &&
                       value == 2 * weight_ + best(a + 1, end_of(a, k))) {
                steps.push_back({StepKind::Keep, piece, 0, 0});
                k = end_of(a, k);
                ++a;
            } else if (a < pieces_ && !any && k < last && value == weight_ - 1 + best(a + 1, next_[k])) {
                steps.push_back({StepKind::Remove, piece, 0, 0});
                add();
                k = next_[k];
                ++a;
            } else if (a < pieces_ && value == best(a + 1, k)) {
                steps.push_back({StepKind::Remove, piece, 0, 0});
                ++a;
            } else {
                assert(k < last && value == best(a, next_[k]) - 1);
                add();
                k = next_[k];
            }
        }
    }

private:
    static constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min() / 4;

    // The places in increasing order, each with where each piece ends from it. Every step of an
    // alignment moves forward (or, for an empty Bytes piece, stays), so taking the least place
    // found so far each time visits them in order.
    bool find_places(std::uint64_t max_cells) {
        std::set<std::size_t> pending{places_.front()};
        places_.clear();
        std::vector<std::size_t> raw_ends;  // per place, per piece: where it ends, or npos
        std::vector<std::size_t> raw_next;
        while (!pending.empty()) {
            const std::size_t at = *pending.begin();
            pending.erase(pending.begin());
            places_.push_back(at);
            if (static_cast<std::uint64_t>(places_.size() + 1) * (pieces_ + 1) > max_cells) return false;
            const std::size_t next = at < to_ ? std::min(next_line_start(printed_, at), to_) : at;
            raw_next.push_back(next);
            if (next > at) pending.insert(next);
            for (std::size_t a = 0; a < pieces_; ++a) {
                std::size_t found = std::string_view::npos;
                if (!matcher_.is_any_lines(first_piece_ + a)) {
                    const auto end = matcher_.end(first_piece_ + a, printed_, at);
                    if (end && *end <= to_) found = *end;
                }
                raw_ends.push_back(found);
                if (found != std::string_view::npos && found > at) pending.insert(found);
            }
        }
        const auto index = [&](std::size_t place) {
            return static_cast<std::uint32_t>(std::lower_bound(places_.begin(), places_.end(), place) -
                                              places_.begin());
        };
        for (const std::size_t end : raw_ends) ends_.push_back(end == std::string_view::npos ? no_end : index(end));
        for (std::size_t k = 0; k < places_.size(); ++k) {
            next_.push_back(index(raw_next[k]));
            // An any-lines piece ends at every line start after a place, and at the end of the output.
            const std::size_t line_start = next_line_start(printed_, places_[k]);
            line_after_.push_back(places_[k] < to_ && line_start <= to_ ? index(line_start) : no_end);
        }
        return true;
    }

    std::uint32_t end_of(std::size_t a, std::size_t k) const { return ends_[k * pieces_ + a]; }
    std::int64_t& best(std::size_t a, std::size_t k) { return best_[a * places_.size() + k]; }
    std::int64_t best(std::size_t a, std::size_t k) const { return best_[a * places_.size() + k]; }
    std::int64_t& absorbing(std::size_t a, std::size_t k) { return absorbing_[a * places_.size() + k]; }
    std::int64_t absorbing(std::size_t a, std::size_t k) const { return absorbing_[a * places_.size() + k]; }

    const PieceMatcher& matcher_;
    std::string_view printed_;
    std::size_t first_piece_;
    std::size_t pieces_;
    std::size_t to_;
    std::vector<std::size_t> places_;
    std::vector<std::uint32_t> ends_;        // where piece a ends from place k, as a place's index
    std::vector<std::uint32_t> next_;        // the place after the rest of place k's line (up to `to`)
    std::vector<std::uint32_t> line_after_;  // the line start after place k, when there is one up to `to`
    std::int64_t weight_ = 1;              // more than the parts that can be written, so that one point outweighs them
    std::vector<std::int64_t> best_;       // the best score of pieces a.. from place k
    std::vector<std::int64_t> absorbing_;  // the same, once any-lines piece a is kept from place k
};

}  // namespace

std::vector<AlignmentStep> align_stream(std::span<const ExpectedPiece> pieces, std::string_view printed,
                                        std::uint64_t max_cells) {
    const PieceMatcher matcher(pieces);
    std::vector<AlignmentStep> steps;
    std::size_t first_piece = 0;
    std::size_t from = 0;
    while (first_piece < pieces.size() && !matcher.is_any_lines(first_piece)) {
        const auto end = matcher.end(first_piece, printed, from);
        if (!end) break;
        steps.push_back({StepKind::Keep, first_piece++, 0, 0});
        from = *end;
    }
    // A trailing Line or Bytes piece has one place to start from for a given end; a Pattern has many.
    std::size_t end_piece = pieces.size();
    std::size_t to = printed.size();
    while (end_piece > first_piece) {
        const ExpectedPiece& piece = pieces[end_piece - 1];
        if (piece.kind != ExpectedKind::Line && piece.kind != ExpectedKind::Bytes) break;
        const std::size_t length = piece.text.size() + (piece.kind == ExpectedKind::Line ? 1 : 0);
        if (to < from + length || matcher.end(end_piece - 1, printed, to - length) != to) break;
        --end_piece;
        to -= length;
    }

    MiddleAlignment middle(matcher, printed, first_piece, end_piece, from, to);
    if (middle.solve(max_cells)) {
        middle.append_steps(steps);
    } else if (matcher.matches(first_piece, end_piece, printed, from, to)) {
        for (std::size_t piece = first_piece; piece < end_piece; ++piece)
            steps.push_back({StepKind::Keep, piece, 0, 0});
    } else {
        for (std::size_t piece = first_piece; piece < end_piece; ++piece)
            steps.push_back({StepKind::Remove, piece, 0, 0});
        for (std::size_t at = from; at < to;) {
            const std::size_t next = std::min(next_line_start(printed, at), to);
            steps.push_back({StepKind::Add, 0, at, next});
            at = next;
        }
    }

    for (std::size_t piece = end_piece; piece < pieces.size(); ++piece) steps.push_back({StepKind::Keep, piece, 0, 0});
    return steps;
}

}  // namespace golden_cli
