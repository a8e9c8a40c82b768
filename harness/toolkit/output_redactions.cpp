/*
 * Replaces each whole-word occurrence of a registered value in an output with its %{name}
 * placeholder. add_value records pairs in order and skips empty values; apply scans once from left
 * to right, each time replacing the earliest occurrence among all values, and then resumes after
 * it.
 */
#include "harness/output_redactions.h"

#include <optional>

namespace harness {
namespace {

bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A match keeps words whole when neither edge splits a run of word bytes: for the value "ab",
// "xab" fails at its start, while "x ab" and "-ab-" pass.
bool keeps_words_whole(std::string_view text, std::size_t start, std::size_t end) {
    if (start > 0 && is_word_byte(text[start - 1]) && is_word_byte(text[start])) return false;
    if (end < text.size() && is_word_byte(text[end - 1]) && is_word_byte(text[end])) return false;
    return true;
}

}  // namespace

std::optional<std::size_t> find_whole_words(std::string_view text, std::string_view value, std::size_t from) {
    if (value.empty()) return std::nullopt;
    // The search moves on by one byte, so a match that splits a word does not hide an overlapping
    // one further on.
    for (std::size_t at = text.find(value, from); at != std::string_view::npos; at = text.find(value, at + 1)) {
        if (keeps_words_whole(text, at, at + value.size())) return at;
    }
    return std::nullopt;
}

OutputRedactions& OutputRedactions::add_value(std::string_view name, std::string_view value) {
    if (!value.empty()) entries_.emplace_back("%{" + std::string(name) + "}", std::string(value));
    return *this;
}

std::string OutputRedactions::apply(std::string_view output) const {
    // The next occurrence of each value that keeps words whole, at the scan's place or after it;
    // found again once the scan has passed its start.
    std::vector<std::optional<std::size_t>> next(entries_.size());
    std::vector<bool> done(entries_.size(), false);
    const auto find = [&](std::size_t index, std::size_t from) {
        return find_whole_words(output, entries_[index].second, from);
    };
    std::string result;
    result.reserve(output.size());
    std::size_t at = 0;
    while (true) {
        std::optional<std::size_t> winner;
        for (std::size_t index = 0; index < entries_.size(); ++index) {
            if (done[index]) continue;
            if (!next[index] || *next[index] < at) {
                next[index] = find(index, at);
                if (!next[index]) {
                    done[index] = true;
                    continue;
                }
            }
            // The earliest start wins, and at equal starts the longer value wins, so for "a" and
            // "a b" at the same place all of "a b" is replaced; equal lengths keep the value added
            // first.
            if (!winner || *next[index] < *next[*winner] ||
                (*next[index] == *next[*winner] && entries_[index].second.size() > entries_[*winner].second.size())) {
                winner = index;
            }
        }
        if (!winner) break;
        const std::size_t start = *next[*winner];
        result.append(output.substr(at, start - at));
        result.append(entries_[*winner].first);
        at = start + entries_[*winner].second.size();
    }
    result.append(output.substr(at));
    return result;
}

}  // namespace harness
