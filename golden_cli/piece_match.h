// Whether an expected piece matches at a place of the printed bytes: the one rule that the check,
// the diff's alignment and bless all use, so that they cannot disagree about a piece.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "golden_cli/line_pattern.h"
#include "golden_cli/text_regex.h"
#include "golden_cli/transcript.h"

namespace golden_cli {

// The place after the line that holds `at`: just after its LF, or the end of `printed`.
std::size_t next_line_start(std::string_view printed, std::size_t at);

// The pieces of one stream, their patterns compiled once.
//
// Where each piece other than AnyLines and File ends when it starts at a place `at` of `printed`:
// - Line: its text and an LF follow at `at`; it ends after the LF;
// - Pattern and Regex: the bytes from `at` up to the next LF fit the pattern whole (a Regex is
//   matched anchored at both ends); it ends after the LF; no LF, no match;
// - Bytes: its bytes follow at `at`; it ends after them, wherever that is.
// An AnyLines piece ends at `at` itself, at every line start after it, and at the end of `printed`.
// A File piece (alone in its stream) matches exactly the file's bytes and is the caller's to read.
// A Pattern or Regex piece whose pattern does not compile matches nothing (none read from a
// transcript, which is a syntax error there).
class PieceMatcher {
public:
    explicit PieceMatcher(std::span<const ExpectedPiece> pieces);

    std::size_t size() const { return pieces_.size(); }
    bool is_any_lines(std::size_t piece) const { return pieces_[piece].kind == ExpectedKind::AnyLines; }
    const ExpectedPiece& piece(std::size_t index) const { return pieces_[index]; }

    // Where `piece` (neither AnyLines nor File) ends when it starts at `at`; none when it does not match there.
    std::optional<std::size_t> end(std::size_t piece, std::string_view printed, std::size_t at) const;

    // Whether pieces [first, last) match the printed bytes [from, to) whole, each piece ending
    // where the rules above say and none past `to`. The places where
    // the pieces so far can end are kept, one piece at a time, at most one per byte: the work is
    // about the pieces times the bytes.
    bool matches(std::size_t first, std::size_t last, std::string_view printed, std::size_t from, std::size_t to) const;

private:
    std::span<const ExpectedPiece> pieces_;
    std::vector<std::variant<std::monostate, LinePattern, TextRegex>> compiled_;
};

}  // namespace golden_cli
