#include "harness/line_diff.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <dtl/dtl.hpp>

#include "harness/text.h"

namespace harness {
namespace {

constexpr std::string_view no_line_break = "\\ no line break at the end";

// A line's text without its line break, as visible text cut after `max_bytes` of its bytes:
// control characters as \t, \r or \u{XX}, a byte that is not UTF-8 as \xXX, a backslash doubled.
std::string visible(std::string_view line, std::size_t max_bytes) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    std::string out;
    std::size_t i = 0;
    while (i < line.size() && i < max_bytes) {
        const auto c = static_cast<unsigned char>(line[i]);
        const auto character = decode_utf8(line.substr(i));
        const std::size_t length = character ? character->length : 0;
        // C0 controls and DEL are one byte; C1 controls are U+0080 to U+009F.
        const bool c1 = character && character->code_point >= 0x80 && character->code_point <= 0x9F;
        const unsigned code = c1 ? static_cast<unsigned>(character->code_point) : c;
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F || c1) {
            out += "\\u{" + hex_text(code, 2) + "}";
        } else if (length == 0) {
            out += "\\x" + hex_text(c, 2);
        } else {
            out.append(line.substr(i, length));
        }
        i += length == 0 ? 1 : length;
    }
    if (i < line.size()) {
        const std::size_t left = line.size() - i;
        out += " ... (" + std::to_string(left) + (left == 1 ? " more byte)" : " more bytes)");
    }
    return out;
}

bool has_line_break(std::string_view line) { return !line.empty() && line.back() == '\n'; }

// The lines of `text`, each with its line break; the last one may have none.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

std::uint64_t count_breaks(std::string_view text) {
    return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

std::uint64_t count_lines(std::string_view text) {
    return count_breaks(text) + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// The bytes of the whole lines that both texts begin with: those before the first differing byte.
std::size_t equal_leading_lines(std::string_view a, std::string_view b) {
    const std::size_t most = std::min(a.size(), b.size());
    const std::size_t first_difference =
        static_cast<std::size_t>(std::mismatch(a.data(), a.data() + most, b.data()).first - a.data());
    const std::size_t last_break = a.substr(0, first_difference).rfind('\n');
    return last_break == std::string_view::npos ? 0 : last_break + 1;
}

// The bytes of the whole lines that both texts end with: the equal trailing bytes from where a
// line begins in both.
std::size_t equal_trailing_lines(std::string_view a, std::string_view b) {
    const std::size_t most = std::min(a.size(), b.size());
    std::size_t same = 0;
    while (same < most && a[a.size() - 1 - same] == b[b.size() - 1 - same]) ++same;
    const auto starts_line = [](std::string_view text, std::size_t at) { return at == 0 || text[at - 1] == '\n'; };
    if (starts_line(a, a.size() - same) && starts_line(b, b.size() - same)) return same;
    const std::size_t first_break = a.substr(a.size() - same).find('\n');
    return first_break == std::string_view::npos ? 0 : same - first_break - 1;
}

// The start of the line that ends just before `at` (a line start itself).
std::size_t previous_line_start(std::string_view text, std::size_t at) {
    if (at < 2) return 0;
    const std::size_t found = text.rfind('\n', at - 2);
    return found == std::string_view::npos ? 0 : found + 1;
}

// Where the line that begins at `at` ends, its line break included.
std::size_t line_end(std::string_view text, std::size_t at) {
    const std::size_t found = text.find('\n', at);
    return found == std::string_view::npos ? text.size() : found + 1;
}

// Collects the diff's lines, showing at most a given number and counting the rest.
class DiffLines {
public:
    DiffLines(std::size_t limit, std::size_t max_line_bytes) : limit_(limit), max_line_bytes_(max_line_bytes) {}

    void add(std::string text) {
        if (shown_ < limit_) {
            out_ += '\n';
            out_ += text;
            ++shown_;
        } else {
            ++left_out_;
        }
    }
    // One line of an output with its mark, and the note when it has no line break.
    void add_line(char mark, std::string_view line) {
        if (shown_ < limit_) {
            add(mark + visible(line, max_line_bytes_));
        } else {
            ++left_out_;
        }
        if (!has_line_break(line)) add(std::string(no_line_break));
    }
    std::string finish(std::string text) {
        text += out_;
        if (left_out_ > 0) {
            text += "\n... " + std::to_string(left_out_) + " more line" + (left_out_ == 1 ? "" : "s") +
                    " of the diff left out";
        }
        return text;
    }

private:
    std::size_t limit_;
    std::size_t max_line_bytes_;
    std::size_t shown_ = 0;
    std::size_t left_out_ = 0;
    std::string out_;
};

struct ScriptLine {
    char mark;  // '-', '+' or ' '
    std::string_view line;
};

// The edit script of two line lists, deletions before additions in every change. Lines are
// compared as numbers that stand for their text, so that a comparison costs the same however
// long the lines are.
std::vector<ScriptLine> edit_script(const std::vector<std::string_view>& golden,
                                    const std::vector<std::string_view>& actual) {
    std::unordered_map<std::string_view, std::uint32_t> numbers;
    const auto numbered = [&](const std::vector<std::string_view>& lines) {
        std::vector<std::uint32_t> out;
        out.reserve(lines.size());
        for (std::string_view line : lines) {
            out.push_back(numbers.emplace(line, static_cast<std::uint32_t>(numbers.size())).first->second);
        }
        return out;
    };
    const std::vector<std::uint32_t> a = numbered(golden);
    const std::vector<std::uint32_t> b = numbered(actual);

    dtl::Diff<std::uint32_t> diff(a, b, true);
    diff.compose();
    std::vector<ScriptLine> script;
    for (const auto& [number, info] : diff.getSes().getSequence()) {
        if (info.type == dtl::SES_ADD) {
            script.push_back({'+', actual[static_cast<std::size_t>(info.afterIdx - 1)]});
        } else if (info.type == dtl::SES_DELETE) {
            script.push_back({'-', golden[static_cast<std::size_t>(info.beforeIdx - 1)]});
        } else {
            script.push_back({' ', golden[static_cast<std::size_t>(info.beforeIdx - 1)]});
        }
    }
    return script;
}

// "@@ -a,b +c,d @@" hunks over the script, `context` unchanged lines around each change; the
// script's first lines are lines `first_golden` and `first_actual` of the outputs.
void add_hunks(DiffLines& out, const std::vector<ScriptLine>& script, std::size_t context, std::uint64_t first_golden,
               std::uint64_t first_actual) {
    const std::size_t n = script.size();
    std::vector<std::uint64_t> golden_line(n + 1, first_golden);
    std::vector<std::uint64_t> actual_line(n + 1, first_actual);
    for (std::size_t i = 0; i < n; ++i) {
        golden_line[i + 1] = golden_line[i] + (script[i].mark != '+' ? 1 : 0);
        actual_line[i + 1] = actual_line[i] + (script[i].mark != '-' ? 1 : 0);
    }
    const auto next_change = [&](std::size_t from) {
        while (from < n && script[from].mark == ' ') ++from;
        return from;
    };
    std::size_t change = next_change(0);
    while (change < n) {
        const std::size_t begin = change >= context ? change - context : 0;
        std::size_t end = change;
        for (;;) {
            while (end < n && script[end].mark != ' ') ++end;
            const std::size_t next = next_change(end);
            if (next == n || next - end > 2 * context) break;
            end = next;
        }
        const std::size_t stop = std::min(n, end + context);
        const auto range = [](std::uint64_t start, std::uint64_t count) {
            return std::to_string(count == 0 ? start - 1 : start) + "," + std::to_string(count);
        };
        out.add("@@ -" + range(golden_line[begin], golden_line[stop] - golden_line[begin]) + " +" +
                range(actual_line[begin], actual_line[stop] - actual_line[begin]) + " @@");
        for (std::size_t i = begin; i < stop; ++i) out.add_line(script[i].mark, script[i].line);
        change = next_change(stop);
    }
}

}  // namespace

std::string line_diff(std::string_view golden, std::string_view actual, std::string_view golden_label,
                      const LineDiffLimits& limits) {
    DiffLines out(limits.max_diff_lines, limits.max_line_bytes);
    std::string head = "--- " + std::string(golden_label) + "\n+++ actual";
    if (golden == actual) return out.finish(std::move(head));

    // Set aside the equal lines at both ends, in bytes: the same amount in both outputs.
    const std::size_t prefix = equal_leading_lines(golden, actual);
    const std::size_t suffix = equal_trailing_lines(golden.substr(prefix), actual.substr(prefix));
    const std::string_view golden_middle = golden.substr(prefix, golden.size() - prefix - suffix);
    const std::string_view actual_middle = actual.substr(prefix, actual.size() - prefix - suffix);

    const std::uint64_t equal_before = count_breaks(golden.substr(0, prefix));
    const std::uint64_t golden_count = count_lines(golden_middle);
    const std::uint64_t actual_count = count_lines(actual_middle);
    // (shorter + 1) x (both + 1) past the budget, by division: a huge product could wrap.
    const std::uint64_t both = golden_count + actual_count + 1;
    if (std::min(golden_count, actual_count) + 1 > limits.max_work / both) {
        head += "\nthe outputs differ in too many lines for a line diff (" + std::to_string(golden_count) +
                " golden and " + std::to_string(actual_count) + " actual lines after " + std::to_string(equal_before) +
                " equal ones); they first differ on line " + std::to_string(equal_before + 1) + ":";
        if (!golden_middle.empty()) out.add_line('-', golden_middle.substr(0, line_end(golden_middle, 0)));
        if (!actual_middle.empty()) out.add_line('+', actual_middle.substr(0, line_end(actual_middle, 0)));
        return out.finish(std::move(head));
    }

    // The differing lines with up to `context_lines` of the equal ones on either side.
    std::size_t begin = prefix;
    for (std::size_t i = 0; i < limits.context_lines && begin > 0; ++i) {
        begin = previous_line_start(golden, begin);
    }
    const std::size_t golden_suffix_start = golden.size() - suffix;
    std::size_t after = golden_suffix_start;
    for (std::size_t i = 0; i < limits.context_lines && after < golden.size(); ++i) {
        after = line_end(golden, after);
    }
    const std::size_t trailing = after - golden_suffix_start;

    const std::uint64_t first_line = equal_before + 1 - count_breaks(golden.substr(begin, prefix - begin));
    const auto golden_lines = split_lines(golden.substr(begin, golden_suffix_start + trailing - begin));
    const auto actual_lines = split_lines(actual.substr(begin, actual.size() - suffix + trailing - begin));
    std::vector<ScriptLine> script = edit_script(golden_lines, actual_lines);
    // The script may put its last change among the equal lines that close it (a line added or
    // removed next to lines equal to it can go anywhere in their run), and the lines after those
    // are then due as its context too: up to `context_lines` more, the same in both outputs.
    for (std::size_t i = 0; i < limits.context_lines && after < golden.size(); ++i) {
        const std::size_t end = line_end(golden, after);
        script.push_back({' ', golden.substr(after, end - after)});
        after = end;
    }
    add_hunks(out, script, limits.context_lines, first_line, first_line);
    return out.finish(std::move(head));
}

}  // namespace harness
