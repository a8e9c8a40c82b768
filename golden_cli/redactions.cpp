/*
 * Keeps an ordered list of redaction entries (literal values, secrets and compiled patterns) and
 * rewrites text by putting placeholders in place of their matches. add(), add_value() and
 * add_secret() append entries; a name is checked against the existing placeholders, and the order
 * of entries settles ties. apply() makes one pass from the front: it keeps each entry's next match
 * and searches again only once the scan has passed it, taking the earliest start and then the
 * longest match. mask() is a separate pass that replaces secret values, one entry after another.
 */
#include "golden_cli/redactions.h"

#include <algorithm>

#include "harness/output_redactions.h"

namespace golden_cli {
namespace {

bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether [start, end) of `text` leaves the words around it whole.
bool keeps_words_whole(std::string_view text, std::size_t start, std::size_t end) {
    if (start == end) return false;
    // In `/tmp/xy`, a match of `/tmp/x` ends on `x` with `y` after it, so it is refused; an empty
    // span is refused outright.
    if (start > 0 && is_word_byte(text[start - 1]) && is_word_byte(text[start])) return false;
    if (end < text.size() && is_word_byte(text[end - 1]) && is_word_byte(text[end])) return false;
    return true;
}

// Where to look again after a match at `start` that cut a word: a match that starts inside the
// same run of word bytes would cut it too.
std::size_t after_rejected(std::string_view text, std::size_t start) {
    // From a word byte the search skips the whole run of word bytes: a match refused at `b` in
    // `abc def` resumes at the space; from any other byte it moves on by one.
    std::size_t next = start + 1;
    if (is_word_byte(text[start])) {
        while (next < text.size() && is_word_byte(text[next])) ++next;
    }
    return next;
}

std::string placeholder_of(std::string_view name) { return "%{" + std::string(name) + "}"; }

}  // namespace

harness::Error RedactionSet::check_name(std::string_view name) const {
    const bool well_formed = !name.empty() &&
                             ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')) &&
                             std::all_of(name.begin(), name.end(), [](char c) { return is_word_byte(c) || c == '-'; });
    if (!well_formed) {
        return harness::Error("expected a redaction name of letters, digits, _ and -, starting with a letter: " +
                              std::string(name));
    }
    const std::string placeholder = placeholder_of(name);
    // The comparison is by placeholder, so a name such as `home` clashes with a value added as
    // `%{home}` too.
    for (const Entry& entry : entries_) {
        if (entry.placeholder == placeholder)
            return harness::Error("expected one redaction named " + std::string(name));
    }
    return harness::Error::success();
}

harness::Error RedactionSet::add(std::string_view name, std::string_view pattern) {
    if (auto problem = check_name(name)) return problem;
    auto compiled = TextRegex::compile(pattern, true);
    if (!compiled) {
        return harness::Error("expected a regular expression for the redaction " + std::string(name) + " at byte " +
                              std::to_string(compiled.error().place()->offset + 1) +
                              " of its pattern: " + compiled.error().message());
    }
    const TextRegex& regex = *compiled;
    // A pattern that can match empty text is refused; apply() also rejects empty matches through
    // keeps_words_whole.
    if (regex.matches_empty()) {
        return harness::Error("expected a pattern that does not match the empty text for the redaction " +
                              std::string(name));
    }
    entries_.push_back({placeholder_of(name), regex, false});
    return harness::Error::success();
}

void RedactionSet::add_value(std::string_view placeholder, std::string_view value) {
    if (value.empty()) return;
    entries_.push_back({std::string(placeholder), std::string(value), false});
}

harness::Error RedactionSet::add_secret(std::string_view name, std::string_view value) {
    if (auto problem = check_name(name)) return problem;
    // An empty secret adds nothing, so its name stays free for a later entry.
    if (!value.empty()) entries_.push_back({placeholder_of(name), std::string(value), true});
    return harness::Error::success();
}

std::string RedactionSet::apply(std::string_view output) const {
    // The next match of each entry at the scan's place or after it, found again once the scan has
    // passed its start.
    std::vector<std::optional<RegexMatch>> next(entries_.size());
    // An entry with no further match is marked done and never searched again.
    std::vector<bool> done(entries_.size(), false);
    const auto find = [&](std::size_t index, std::size_t from) -> std::optional<RegexMatch> {
        const Entry& entry = entries_[index];
        if (const auto* value = std::get_if<std::string>(&entry.what)) {
            // A secret is hidden wherever it stands: bless must never write its value.
            const std::size_t at =
                entry.secret ? output.find(*value, from)
                             : harness::find_whole_words(output, *value, from).value_or(std::string_view::npos);
            if (at == std::string_view::npos) return std::nullopt;
            // For a literal, the whole match is the part replaced.
            return RegexMatch{at, at + value->size(), at, at + value->size()};
        }
        while (from <= output.size()) {
            const std::optional<RegexMatch> found = std::get<TextRegex>(entry.what).find(output, from);
            if (!found) return std::nullopt;
            // The first group, when the pattern has one, must have covered some bytes; otherwise
            // the match is passed over like one that cuts a word.
            if (keeps_words_whole(output, found->start, found->end) && found->replaced_start < found->replaced_end) {
                return found;
            }
            // A refused match at the very end leaves no later start to try; stopping here also
            // keeps after_rejected from reading at the end of the text.
            if (found->start == output.size()) return std::nullopt;
            from = after_rejected(output, found->start);
        }
        return std::nullopt;
    };

    std::string result;
    result.reserve(output.size());
    std::size_t at = 0;
    while (true) {
        std::optional<std::size_t> winner;
        for (std::size_t index = 0; index < entries_.size(); ++index) {
            if (done[index]) continue;
            // A kept match that starts before the scan lies inside text a winner already covered,
            // so it is searched again from the scan's place.
            if (!next[index] || next[index]->start < at) {
                next[index] = find(index, at);
                if (!next[index]) {
                    done[index] = true;
                    continue;
                }
            }
            const RegexMatch& match = *next[index];
            // Strict comparisons keep the earlier entry on a full tie: with home `/tmp/h` and
            // cases `/tmp/h/c` both matching at 10, cases wins by length; with equal spans, home
            // wins.
            if (!winner || match.start < next[*winner]->start ||
                (match.start == next[*winner]->start && match.end > next[*winner]->end)) {
                winner = index;
            }
        }
        if (!winner) break;
        const RegexMatch& match = *next[*winner];
        // Bytes from the scan's place up to the group are copied, then the placeholder, then the
        // rest of the match: `build-(\d+)` on `build-1234` gives `build-%{id}`.
        result.append(output.substr(at, match.replaced_start - at));
        result.append(entries_[*winner].placeholder);
        result.append(output.substr(match.replaced_end, match.end - match.replaced_end));
        // The scan moves past the whole match, so nothing it covered is searched again.
        at = match.end;
    }
    result.append(output.substr(at));
    return result;
}

std::string RedactionSet::mask(std::string_view text) const {
    std::string result(text);
    // Each secret is searched in the text the earlier ones already masked, in the order they were
    // added.
    for (const Entry& entry : entries_) {
        if (!entry.secret) continue;
        const std::string& value = std::get<std::string>(entry.what);
        std::string masked;
        std::size_t at = 0;
        while (true) {
            // Secret values are never empty, since add_secret skips them, so each found value
            // moves `at` forward.
            const std::size_t found = result.find(value, at);
            if (found == std::string::npos) break;
            masked.append(result, at, found - at);
            masked.append(entry.placeholder);
            at = found + value.size();
        }
        masked.append(result, at);
        result = std::move(masked);
    }
    return result;
}

}  // namespace golden_cli
