/*
 * Splits a `>*` pattern into literal runs at each unescaped star, then matches a line by fixing
 * the first run at its start, the last run at its end, and finding each middle run leftmost in
 * between. runs_ always holds at least one run, so front() and back() are valid in matches.
 */
#include "golden_cli/line_pattern.h"

namespace golden_cli {

harness::Expected<LinePattern> LinePattern::parse(std::string_view written) {
    LinePattern pattern;
    // Leading, trailing or doubled stars leave empty runs: "*a*" gives "", "a", "".
    pattern.runs_.emplace_back();
    for (std::size_t at = 0; at < written.size(); ++at) {
        const char c = written[at];
        if (c == '*') {
            pattern.runs_.emplace_back();
        } else if (c != '\\') {
            pattern.runs_.back() += c;
        } else if (at + 1 < written.size() && (written[at + 1] == '*' || written[at + 1] == '\\')) {
            pattern.runs_.back() += written[++at];
        } else {
            return harness::Error("expected \\* or \\\\ in a pattern; a \\ stands before * or \\ only")
                .at({.offset = at});
        }
    }
    return pattern;
}

bool LinePattern::matches(std::string_view line) const {
    const std::string& first = runs_.front();
    if (runs_.size() == 1) return line == first;
    const std::string& last = runs_.back();
    // The first and last runs must not overlap: "ab*ba" against "aba" fails here even though both
    // ends fit.
    if (line.size() < first.size() + last.size()) return false;
    if (line.substr(0, first.size()) != first || line.substr(line.size() - last.size()) != last) return false;
    // Between the first and the last run, each middle run at its leftmost place after the one
    // before: any later place leaves less room for the rest.
    std::string_view middle = line.substr(first.size(), line.size() - first.size() - last.size());
    for (std::size_t i = 1; i + 1 < runs_.size(); ++i) {
        const std::size_t found = middle.find(runs_[i]);
        if (found == std::string_view::npos) return false;
        middle.remove_prefix(found + runs_[i].size());
    }
    return true;
}

}  // namespace golden_cli
