/*
 * Asks on the terminal about each hunk between a change's original and pending text, and writes
 * back only the taken hunks. split_lines turns each text into line views, line_hunks compares them
 * by a longest common sequence of lines, and the answers fill a take vector with one entry per
 * hunk. apply_hunks then rebuilds the original from that vector, and the result goes to
 * write_original. When nothing was taken but every hunk was answered, reject_change runs instead.
 * Each output is flushed before standard input is read, so a prompt appears before the program
 * waits for an answer.
 */
#include "golden_cli/review.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>

#include "harness/file_io.h"
#include "harness/path_text.h"
#include "harness/text.h"
#include "platform/system_conventions.h"

namespace golden_cli {
namespace {

// The most cells of the table of common lengths; past it the middle is one hunk.
constexpr std::size_t most_cells = std::size_t{1} << 24;
// Unchanged lines shown before and after each hunk, clipped at both ends of the original.
constexpr std::size_t context_lines = 3;

// Flushes at once so that a prompt with no line end is visible before std::getline blocks on
// standard input.
void put(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// A line as the diff shows it: its text without the line end, control characters escaped.
std::string shown_line(std::string_view line) {
    // A CRLF ending is dropped as a whole, so its \r never shows up as an escape in the diff.
    if (line.ends_with("\r\n")) {
        line.remove_suffix(2);
    } else if (line.ends_with('\n')) {
        line.remove_suffix(1);
    }
    // The first and last bytes of the quoted form are dropped, which keeps only the escaped body.
    const std::string quoted = harness::quoted_bytes(line);
    return quoted.substr(1, quoted.size() - 2);
}

constexpr std::string_view help_text =
    "y - take this hunk\n"
    "n - leave this hunk\n"
    "a - take this hunk and every later one of this file\n"
    "d - leave this hunk and every later one of this file\n"
    "q - quit; leave this hunk and every later one\n"
    "? - print this help\n";

}  // namespace

// Each line keeps its '\n', a last line without one is still returned, and an empty text gives no
// lines; for example, "a\nb" gives "a\n" and "b". The views point into `text`, so `text` must
// outlive them.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t size = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, size));
        text.remove_prefix(size);
    }
    return lines;
}

std::vector<LineHunk> line_hunks(std::span<const std::string_view> old_lines,
                                 std::span<const std::string_view> new_lines) {
    // head counts the lines that are equal at the start of both texts, and tail counts the equal
    // lines at the end. Only the middle between them reaches the table.
    std::size_t head = 0;
    while (head < old_lines.size() && head < new_lines.size() && old_lines[head] == new_lines[head]) ++head;
    std::size_t tail = 0;
    // Bounding tail by size() - head keeps a line from being counted in both head and tail. For
    // example, old a,b,a and new a,a give head 1 and tail 1, not 2.
    while (tail < old_lines.size() - head && tail < new_lines.size() - head &&
           old_lines[old_lines.size() - 1 - tail] == new_lines[new_lines.size() - 1 - tail]) {
        ++tail;
    }
    const std::size_t n = old_lines.size() - head - tail;
    const std::size_t m = new_lines.size() - head - tail;
    std::vector<LineHunk> hunks;
    // Identical texts give no hunks.
    if (n == 0 && m == 0) return hunks;
    // A pure insertion or deletion, or a table above most_cells, becomes one hunk that covers the
    // whole middle.
    if (n == 0 || m == 0 || (n + 1) * (m + 1) > most_cells) {
        hunks.push_back({head, head + n, head, head + m});
        return hunks;
    }
    // lengths[i][j]: the longest common sequence of old[i..] and new[j..] (within the middle).
    std::vector<std::uint32_t> lengths((n + 1) * (m + 1), 0);
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return lengths[i * (m + 1) + j]; };
    // The table is filled from the bottom-right corner, because each cell reads the cells below it
    // and to its right. Row n and column m stay zero.
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            at(i, j) = old_lines[head + i] == new_lines[head + j] ? at(i + 1, j + 1) + 1
                                                                  : std::max(at(i + 1, j), at(i, j + 1));
        }
    }
    // Walks the table from (0,0). An equal pair closes the open hunk, and each other step grows
    // it. A new line is added when skipping it loses no common length; otherwise an old line is
    // consumed.
    std::size_t i = 0, j = 0;
    std::optional<LineHunk> open;
    const auto close = [&] {
        if (open) hunks.push_back(*open);
        open.reset();
    };
    while (i < n || j < m) {
        if (i < n && j < m && old_lines[head + i] == new_lines[head + j]) {
            close();
            ++i;
            ++j;
            continue;
        }
        // A hunk opens at the first differing pair with empty ranges, in absolute line numbers
        // (head added).
        if (!open) open = LineHunk{head + i, head + i, head + j, head + j};
        // Ties favour new lines. For example, old a,b,c and new a,x,c give head 1, tail 1 and a
        // zero table, so x is added first and then b is consumed, giving hunk {1,2,1,2}.
        if (j < m && (i == n || at(i, j + 1) >= at(i + 1, j))) {
            open->new_to = head + ++j;
        } else {
            open->old_to = head + ++i;
        }
    }
    // The last hunk can reach the end of the middle with no equal line after it to close it.
    close();
    return hunks;
}

// hunks must be in increasing, non-overlapping old order, as line_hunks gives them, and take needs
// one entry per hunk. Old lines between hunks are copied. Each hunk contributes its new lines if
// taken or its old lines if not, and next then skips its old range.
std::string apply_hunks(std::span<const std::string_view> old_lines, std::span<const std::string_view> new_lines,
                        std::span<const LineHunk> hunks, const std::vector<bool>& take) {
    std::string text;
    std::size_t next = 0;
    for (std::size_t h = 0; h < hunks.size(); ++h) {
        const LineHunk& hunk = hunks[h];
        for (; next < hunk.old_from; ++next) text += old_lines[next];
        if (take[h]) {
            for (std::size_t k = hunk.new_from; k < hunk.new_to; ++k) text += new_lines[k];
        } else {
            for (std::size_t k = hunk.old_from; k < hunk.old_to; ++k) text += old_lines[k];
        }
        next = hunk.old_to;
    }
    // Copies the old lines after the last hunk, including the common tail.
    for (; next < old_lines.size(); ++next) text += old_lines[next];
    return text;
}

int review_changes(std::span<const PendingChange> changes, const harness::settings::Lookup& environment,
                   std::string_view color_argument) {
    if (!harness::platform::input_is_terminal()) {
        std::fputs(
            "error: golden_cli review asks on a terminal, and standard input is none; "
            "golden_cli review --list shows what is pending, accept and reject take or leave it whole\n",
            stderr);
        return 2;
    }
    bool color = false;
    // Any value other than always, auto or empty leaves colour off.
    if (color_argument == "always") {
        color = true;
    } else if (color_argument.empty() || color_argument == "auto") {
        const auto no_color = environment("NO_COLOR");
        // NO_COLOR set to an empty string still allows colour.
        color = harness::platform::output_is_terminal() && (!no_color || no_color->empty());
    }
    const auto paint = [&](std::string_view code, const std::string& line) {
        // SGR codes wrap each line: 1 is bold for headers, 36 cyan for hunk titles, 31 red for
        // removed lines and 32 green for added lines. The reset stops a colour from spilling onto
        // the next line.
        return color ? "\x1b[" + std::string(code) + "m" + line + "\x1b[0m" : line;
    };

    int status = 0;
    bool quit = false;
    for (const PendingChange& change : changes) {
        if (quit) break;
        // An unreadable pending file sets status 101 and the loop moves on. A missing original
        // reads as empty, so the whole pending text forms one added hunk.
        const auto pending = harness::read_file(change.pending);
        if (!pending) {
            std::fputs(("error: cannot read " + harness::utf8_of(change.pending) + "\n").c_str(), stderr);
            status = 101;
            continue;
        }
        const auto original = harness::read_file(change.original);
        const std::string old_text = original ? std::string(harness::as_chars(*original)) : std::string();
        const std::string new_text(harness::as_chars(*pending));
        // These views point into old_text and new_text, which live until the end of this
        // iteration.
        const std::vector<std::string_view> old_lines = split_lines(old_text);
        const std::vector<std::string_view> new_lines = split_lines(new_text);
        const std::vector<LineHunk> hunks = line_hunks(old_lines, new_lines);
        std::vector<bool> take(hunks.size(), false);
        // Counts hunks settled by y, n, a or d; q and help do not count.
        std::size_t answered = 0;
        put(paint("1", "--- " + harness::utf8_of(change.original)) + "\n" +
            paint("1", "+++ " + harness::utf8_of(change.pending)) + "\n");
        // h advances only on a decision, so after the help text the same hunk is shown again.
        for (std::size_t h = 0; h < hunks.size() && !quit;) {
            const LineHunk& hunk = hunks[h];
            const std::size_t from = hunk.old_from > context_lines ? hunk.old_from - context_lines : 0;
            const std::size_t to = std::min(old_lines.size(), hunk.old_to + context_lines);
            std::string shown = paint("36", "@@ hunk " + std::to_string(h + 1) + " of " + std::to_string(hunks.size()) +
                                                ", line " + std::to_string(hunk.old_from + 1) + " @@") +
                                "\n";
            for (std::size_t k = from; k < hunk.old_from; ++k) shown += "  " + shown_line(old_lines[k]) + "\n";
            for (std::size_t k = hunk.old_from; k < hunk.old_to; ++k) {
                shown += paint("31", "- " + shown_line(old_lines[k])) + "\n";
            }
            for (std::size_t k = hunk.new_from; k < hunk.new_to; ++k) {
                shown += paint("32", "+ " + shown_line(new_lines[k])) + "\n";
            }
            for (std::size_t k = hunk.old_to; k < to; ++k) shown += "  " + shown_line(old_lines[k]) + "\n";
            put(shown + paint("1", "Take this hunk [y,n,a,d,q,?]? "));
            std::string answer;
            // End of input counts as q, so a closed standard input ends the review instead of
            // repeating the prompt.
            if (!std::getline(std::cin, answer)) answer = "q";
            if (answer == "y" || answer == "n") {
                take[h] = answer == "y";
                ++answered;
                ++h;
            } else if (answer == "a" || answer == "d") {
                // a or d settles this hunk and every later one of this file, and counts each as
                // answered.
                for (; h < hunks.size(); ++h, ++answered) take[h] = answer == "a";
            } else if (answer == "q") {
                // q stops this file's loop and, through quit, the outer loop too. Hunks already
                // taken in this file are still written below.
                quit = true;
            } else {
                put(std::string(help_text));
            }
        }
        const bool all_answered = answered == hunks.size();
        const bool any_taken = std::find(take.begin(), take.end(), true) != take.end();
        harness::Error problem = harness::Error::success();
        if (any_taken) {
            problem = write_original(change, apply_hunks(old_lines, new_lines, hunks, take), all_answered);
        } else if (all_answered) {
            // A change with nothing taken but everything answered is rejected; this includes
            // identical texts, which have zero hunks. Nothing taken with some hunks unanswered
            // leaves both files as they are.
            problem = reject_change(change);
        }
        if (problem) {
            std::fputs(("error: " + problem.message() + "\n").c_str(), stderr);
            status = 101;
        }
    }
    // 101 if any file failed, otherwise 0.
    return status;
}

}  // namespace golden_cli
