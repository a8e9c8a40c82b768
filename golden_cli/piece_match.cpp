/*
 * Decides where an expected piece ends when it starts at a byte offset of the printed output, and
 * whether a run of pieces covers a span of output exactly. The constructor compiles each Pattern
 * and Regex piece once into compiled_, which has one slot per piece in the same order as pieces_,
 * so end() finds the compiled form by index. matches() carries a sorted set of places where the
 * pieces so far can end, one piece at a time. It calls end() for fixed pieces and widens the set
 * by line starts for AnyLines.
 */
#include "golden_cli/piece_match.h"

namespace golden_cli {

// In "ab\ncd" from 0 the LF is at 2, so the next line starts at 3; with no LF from `at` on, the
// answer is the size, so a caller stepping line by line reaches the end.
std::size_t next_line_start(std::string_view printed, std::size_t at) {
    const std::size_t line_end = printed.find('\n', at);
    return line_end == std::string_view::npos ? printed.size() : line_end + 1;
}

PieceMatcher::PieceMatcher(std::span<const ExpectedPiece> pieces) : pieces_(pieces) {
    compiled_.reserve(pieces.size());
    for (const ExpectedPiece& piece : pieces) {
        auto& compiled = compiled_.emplace_back();
        if (piece.kind == ExpectedKind::Pattern) {
            auto parsed = LinePattern::parse(piece.text);
            // A failed parse leaves the slot as monostate, and end() fits nothing against that;
            // the slot is still added so indices stay aligned.
            if (parsed) compiled = std::move(parsed).value();
        } else if (piece.kind == ExpectedKind::Regex) {
            auto parsed = TextRegex::compile(piece.text);
            if (parsed) compiled = std::move(parsed).value();
        }
    }
}

std::optional<std::size_t> PieceMatcher::end(std::size_t index, std::string_view printed, std::size_t at) const {
    const ExpectedPiece& piece = pieces_[index];
    const std::string_view rest = printed.substr(at);
    switch (piece.kind) {
        case ExpectedKind::Line:
            // The size test leaves room for the LF: for text "ok" and rest "ok\nx", byte 2 is the
            // LF and the piece ends at at + 3.
            if (rest.size() > piece.text.size() && rest.starts_with(piece.text) && rest[piece.text.size()] == '\n') {
                return at + piece.text.size() + 1;
            }
            return std::nullopt;
        case ExpectedKind::Pattern:
        case ExpectedKind::Regex: {
            const std::size_t line_end = rest.find('\n');
            // A last line that has no LF never fits a Pattern or Regex piece.
            if (line_end == std::string_view::npos) return std::nullopt;
            const std::string_view line = rest.substr(0, line_end);
            const auto& compiled = compiled_[index];
            // A monostate slot fails both alternatives, so a pattern that did not compile matches
            // nothing.
            const bool fits =
                std::holds_alternative<LinePattern>(compiled)
                    ? std::get<LinePattern>(compiled).matches(line)
                    : std::holds_alternative<TextRegex>(compiled) && std::get<TextRegex>(compiled).matches_whole(line);
            if (!fits) return std::nullopt;
            return at + line_end + 1;
        }
        case ExpectedKind::Bytes:
            if (rest.starts_with(piece.text)) return at + piece.text.size();
            return std::nullopt;
        case ExpectedKind::AnyLines:
        // AnyLines and File fall through to no match here; matches() widens places itself for
        // AnyLines and fails outright on File.
        case ExpectedKind::File: break;
    }
    return std::nullopt;
}

bool PieceMatcher::matches(std::size_t first, std::size_t last, std::string_view printed, std::size_t from,
                           std::size_t to) const {
    // Places stay in ascending order without repeats; at the start the only place is `from`.
    std::vector<std::size_t> places{from};
    std::vector<std::size_t> next;
    for (std::size_t index = first; index < last; ++index) {
        const ExpectedPiece& piece = pieces_[index];
        if (piece.kind == ExpectedKind::File) return false;
        next.clear();
        if (piece.kind == ExpectedKind::AnyLines) {
            // The places so far, and every line start after the earliest of them up to `to`.
            auto known = places.begin();
            // Line starts are walked from the earliest place, and the known places are merged in
            // between them so `next` stays sorted; a known place equal to a line start is pushed
            // only once. With places {2, 9}, line starts 5 and 12, and to 12, next becomes {2, 5,
            // 9, 12}.
            std::size_t line_start = places.front();
            while (true) {
                while (known != places.end() && *known < line_start) next.push_back(*known++);
                if (known != places.end() && *known == line_start) ++known;
                next.push_back(line_start);
                if (line_start >= to) break;
                line_start = next_line_start(printed, line_start);
                if (line_start > to) break;
            }
            while (known != places.end()) next.push_back(*known++);
        } else {
            for (const std::size_t at : places) {
                const auto piece_end = end(index, printed, at);
                // Ends from ascending places are themselves ascending or equal for every fixed
                // kind, so comparing with the last one pushed is enough to drop repeats.
                if (piece_end && *piece_end <= to && (next.empty() || next.back() != *piece_end)) {
                    next.push_back(*piece_end);
                }
            }
        }
        // No reachable place means no way through the remaining pieces.
        if (next.empty()) return false;
        places.swap(next);
    }
    // The last place is the largest; the run matches only when it ends exactly at `to`. With no
    // pieces, places is {from}, so only an empty span matches.
    return places.back() == to;
}

}  // namespace golden_cli
