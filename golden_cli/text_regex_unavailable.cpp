// TextRegex in a build without a regular-expression engine: every pattern is an error that says so.
#include "golden_cli/text_regex.h"

namespace golden_cli {

struct TextRegex::Engine {};

bool TextRegex::available() { return false; }

harness::Expected<TextRegex> TextRegex::compile(std::string_view, bool) {
    return harness::Error("regular-expression lines are not available in this build").at({.offset = 0});
}

bool TextRegex::matches_whole(std::string_view) const { return false; }

std::optional<RegexMatch> TextRegex::find(std::string_view, std::size_t) const { return std::nullopt; }

std::optional<RegexMatch> TextRegex::match_between(std::string_view, std::size_t, std::size_t) const {
    return std::nullopt;
}

}  // namespace golden_cli
