// Redactions for golden files: literal values (a temporary directory, the checkout's path, a
// host name) that a suite names in code and whose occurrences in what a program printed become a
// placeholder `%{name}` before the golden check compares it and before bless writes it, so that
// a golden file holds the placeholder and never the value.
//
// The rules, as golden_cli's transcripts have them:
// - the bytes are scanned once from the front; where several values occur at one place, the
//   longest wins, and of two as long the one added first; what a match covers is not scanned again;
// - a match never cuts a word (a run of ASCII letters, digits and `_`): where its first byte is a
//   word byte the byte before it must not be one, and where its last byte is one the byte after it
//   must not be one. So a directory `/tmp/x` is never the start of `/tmp/xy`, and `.`, `-`, `/`
//   and blanks end a word (`%{input}/fruits.txt`).
// Only literal values: no patterns.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace harness {

// The first occurrence of `value` in `text` at `from` or after it that cuts no word, by the rule
// above; none where there is none or `value` is empty.
std::optional<std::size_t> find_whole_words(std::string_view text, std::string_view value, std::size_t from);

class OutputRedactions {
public:
    // Occurrences of `value` become `%{name}`; an empty value is ignored. The same name may stand
    // for several values (a path's spellings).
    OutputRedactions& add_value(std::string_view name, std::string_view value);

    bool empty() const { return entries_.empty(); }

    // `output` with each occurrence of a value replaced by its placeholder, by the rules above.
    std::string apply(std::string_view output) const;

private:
    std::vector<std::pair<std::string, std::string>> entries_;  // placeholder, value
};

}  // namespace harness
