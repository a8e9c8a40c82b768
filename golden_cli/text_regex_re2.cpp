// TextRegex on RE2: linear in the text for every pattern, so neither a hostile pattern nor a
// 64 MiB line can hang a run.
#include <re2/re2.h>

#include "golden_cli/text_regex.h"

namespace golden_cli {

// RE2 reports a bad pattern through ok() and error() instead of throwing, so constructing this
// always succeeds and compile checks it afterwards.
struct TextRegex::Engine {
    explicit Engine(std::string_view pattern, const re2::RE2::Options& options)
        : regex(re2::StringPiece(pattern.data(), pattern.size()), options) {}
    re2::RE2 regex;
};

namespace {

// Wraps the same bytes without copying; the text must outlive the piece.
re2::StringPiece piece_of(std::string_view text) { return {text.data(), text.size()}; }

}  // namespace

bool TextRegex::available() { return true; }

// log_errors is turned off so a bad pattern reaches the caller as an Error instead of RE2 writing
// it to stderr.
harness::Expected<TextRegex> TextRegex::compile(std::string_view pattern, bool longest) {
    re2::RE2::Options options;
    options.set_log_errors(false);
    options.set_longest_match(longest);
    auto engine = std::make_shared<const Engine>(pattern, options);
    if (!engine->regex.ok()) {
        // RE2 names the fragment where it stopped; its place in the pattern is the error's column.
        const std::string& fragment = engine->regex.error_arg();
        // The first occurrence of the fragment is taken, so a fragment repeated in the pattern
        // points at its earliest copy; an empty or unfound fragment gives offset 0.
        const std::size_t found = fragment.empty() ? std::string_view::npos : pattern.find(fragment);
        return harness::Error(engine->regex.error()).at({.offset = found == std::string_view::npos ? 0 : found});
    }
    return TextRegex(std::move(engine));
}

bool TextRegex::matches_whole(std::string_view text) const {
    // ANCHOR_BOTH over [0, size) requires the match to span the whole text.
    return engine_->regex.Match(piece_of(text), 0, text.size(), re2::RE2::ANCHOR_BOTH, nullptr, 0);
}

namespace {

// Group 1 is requested only when the pattern has one. RE2 leaves its data null when the group took
// no part, so with (a)|b on "b" the replaced part falls back to the whole match.
std::optional<RegexMatch> match_of(const re2::RE2& regex, std::string_view text, std::size_t start, std::size_t end,
                                   re2::RE2::Anchor anchor) {
    re2::StringPiece groups[2];
    const int wanted = regex.NumberOfCapturingGroups() > 0 ? 2 : 1;
    if (!regex.Match(piece_of(text), start, end, anchor, groups, wanted)) return std::nullopt;
    RegexMatch match;
    match.start = static_cast<std::size_t>(groups[0].data() - text.data());
    match.end = match.start + groups[0].size();
    match.replaced_start = match.start;
    match.replaced_end = match.end;
    if (wanted == 2 && groups[1].data() != nullptr) {
        match.replaced_start = static_cast<std::size_t>(groups[1].data() - text.data());
        match.replaced_end = match.replaced_start + groups[1].size();
    }
    return match;
}

}  // namespace

std::optional<RegexMatch> TextRegex::find(std::string_view text, std::size_t from) const {
    // `from` may equal the size, so an empty match at the very end can still be found.
    if (from > text.size()) return std::nullopt;
    // The whole text is passed with `from` as the start position, so the bytes before it still
    // count for \b and ^.
    return match_of(engine_->regex, text, from, text.size(), re2::RE2::UNANCHORED);
}

std::optional<RegexMatch> TextRegex::match_between(std::string_view text, std::size_t start, std::size_t end) const {
    if (start > end || end > text.size()) return std::nullopt;
    // Both anchors with an end position of `end` force the match to start at `start` and end
    // exactly at `end`.
    return match_of(engine_->regex, text, start, end, re2::RE2::ANCHOR_BOTH);
}

}  // namespace golden_cli
