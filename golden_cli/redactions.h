// Redactions: named values and patterns whose occurrences in what a command prints are replaced
// by a placeholder `%{name}` before the comparison, so that expected lines and bless write the
// placeholder and never the value. The case's paths (%{home}, %{cases}, %{program}) are the first
// entries of a case's set; a suite adds its own patterns and secrets after them.
//
// The rules, for every entry alike:
// - the output is scanned once from the front; at each place the entries that match there compete,
//   the longest match wins, and of two as long the one added first; what a match covers is never
//   scanned again;
// - a match never cuts a word: where its first byte is a word byte (an ASCII letter, digit or `_`)
//   the byte before it must not be one, and where its last byte is a word byte the byte after it
//   must not be one. So `%{home}` never takes the start of a longer path component
//   (`/tmp/x` in `/tmp/xy/file`), and a 40-digit hash pattern never takes part of a longer hex run;
//   the longest match at a place is taken or none, never a shorter one;
//   a secret is the exception: its value is replaced wherever it stands, even inside a word, so
//   that bless never writes it;
// - a pattern that wants part of a word says so with a group: when the pattern has one, only what
//   the first group matched is replaced, and the rule above holds for the whole match
//   (`build-(\d+)` writes `build-%{id}` for `build-1234`, and leaves `build-1234x` alone).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "golden_cli/text_regex.h"
#include "harness/expected.h"

namespace golden_cli {

class RedactionSet {
public:
    // A pattern (RE2 syntax) whose matches become `%{name}`. Fails, adding nothing, when the name
    // is not letters, digits, `_` and `-` starting with a letter, or names an entry already there,
    // when the pattern does not compile (its offset and the engine's message), or when it matches
    // the empty text.
    harness::Error add(std::string_view name, std::string_view pattern);

    // A literal value whose occurrences become `placeholder` (written out, `%{home}`); an empty
    // value is ignored. The same placeholder may stand for several values (a path's spellings).
    void add_value(std::string_view placeholder, std::string_view value);

    // The value of an environment variable, a secret: its occurrences become `%{name}` in what
    // is printed, and mask() hides it in what the reports print. An empty value is ignored.
    harness::Error add_secret(std::string_view name, std::string_view value);

    // Adds the entries of `later` after this set's own.
    void extend(const RedactionSet& later) {
        entries_.insert(entries_.end(), later.entries_.begin(), later.entries_.end());
    }

    bool empty() const { return entries_.empty(); }

    // `output` with each match replaced by its placeholder, by the rules above.
    std::string apply(std::string_view output) const;

    // `text` (a command line, a failure message) with each secret's value replaced by its
    // placeholder, wherever it stands: a secret is hidden even inside a word.
    std::string mask(std::string_view text) const;

private:
    struct Entry {
        std::string placeholder;
        std::variant<std::string, TextRegex> what;  // a literal value or a pattern
        bool secret = false;
    };
    // Why `name` cannot name a new entry; Error::success() when it can.
    harness::Error check_name(std::string_view name) const;

    std::vector<Entry> entries_;
};

}  // namespace golden_cli
