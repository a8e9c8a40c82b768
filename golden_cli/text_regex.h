// A regular expression of a transcript or of a redaction, behind a small interface so that the
// engine is chosen by the build: RE2, whose time is linear in the text whatever the pattern, or none
// (a build without it, such as the Windows cross build), where every pattern is an error.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "harness/expected.h"

namespace golden_cli {

// Where a search found a match: the whole match, and the part a redaction replaces (the first
// group when the pattern has one, else the whole match). Byte offsets into the searched text.
struct RegexMatch {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t replaced_start = 0;
    std::size_t replaced_end = 0;
};

class TextRegex {
public:
    // Whether this build has a regular-expression engine.
    static bool available();

    // The pattern in RE2's syntax, read as UTF-8. `longest`: a search takes the longest match at
    // the leftmost place (as a redaction wants) instead of the first alternative that matches.
    // Why a pattern does not compile: the engine's message, placed at a byte offset into the
    // pattern (line 0; offset 0 when the engine names no place).
    static harness::Expected<TextRegex> compile(std::string_view pattern, bool longest = false);

    // Whether the whole of `text` matches.
    bool matches_whole(std::string_view text) const;

    // The leftmost match that starts at `from` or later, the bytes before `from` counting as
    // context for `\b` and `^`; none when there is none.
    std::optional<RegexMatch> find(std::string_view text, std::size_t from) const;

    // Whether the pattern matches at `start` and ends exactly at `end` (the text around counting as
    // context), and where its replaced part lies then.
    std::optional<RegexMatch> match_between(std::string_view text, std::size_t start, std::size_t end) const;

    // Whether the empty text matches: a redaction must not.
    bool matches_empty() const { return matches_whole({}); }

private:
    struct Engine;
    explicit TextRegex(std::shared_ptr<const Engine> engine) : engine_(std::move(engine)) {}
    std::shared_ptr<const Engine> engine_;  // shared: a compiled pattern is immutable
};

}  // namespace golden_cli
