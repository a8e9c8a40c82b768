/*
 * line_diff turns a golden text and an actual text into a unified diff. The diff starts with a ---
 * line naming the golden path and a +++ actual line, and visible escapes stand in for bytes that
 * cannot be shown. Fixed rows pin the exact text of hunks, context and escapes. Random pairs are
 * parsed back with read_hunks and replayed onto the golden lines with apply_hunks; this proves
 * every hunk matches its head and reproduces the actual text with three lines of context. The last
 * tests drive LineDiffLimits: a cut on lines and bytes per line, and a work bound past which a
 * short first-difference report replaces the diff.
 */
#include "harness/line_diff.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace harness {
namespace {

// "line 1\n" ... "line n\n", with the lines named in `changed` written as "CHANGED k\n".
std::string numbered_lines(int n, std::initializer_list<int> changed = {}) {
    std::string text;
    for (int k = 1; k <= n; ++k) {
        const bool is_changed = std::find(changed.begin(), changed.end(), k) != changed.end();
        text += (is_changed ? "CHANGED " : "line ") + std::to_string(k) + "\n";
    }
    return text;
}

struct DiffRow {
    const char* why;
    std::string golden;
    std::string actual;
    // expected has no final line break, because the last line of a diff ends without one.
    std::string expected;  // after the two header lines
};

TEST(LineDiff, ShowsUnifiedHunksWithVisibleText) {
    const DiffRow rows[] = {
        {"a final line break lost is a change of that line, said in words", "a\nb\n", "a\nb",
         "@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ no line break at the end"},
        {"a final line break added", "x", "x\n", "@@ -1,1 +1,1 @@\n-x\n\\ no line break at the end\n+x"},
        {"CR LF against LF shows the carriage return", "ID\n", "ID\r\n", "@@ -1,1 +1,1 @@\n-ID\n+ID\\r"},
        {"bytes that are not UTF-8 and control characters are escaped; valid UTF-8 is kept", "ok\n",
         "o\xffk \x1b[0m\t\\ \xc2\x85 \xe2\x82\xac \xed\xa0\x80\n",
         "@@ -1,1 +1,1 @@\n-ok\n+o\\xffk \\u{1b}[0m\\t\\\\ \\u{85} \xe2\x82\xac \\xed\\xa0\\x80"},
        {"an empty golden output", "", "one\ntwo\n", "@@ -0,0 +1,2 @@\n+one\n+two"},
        {"an empty actual output", "one\n", "", "@@ -1,1 +0,0 @@\n-one"},
        {"three lines of context, and changes within six lines share a hunk", numbered_lines(20),
         numbered_lines(20, {5, 11}),
         "@@ -2,13 +2,13 @@\n line 2\n line 3\n line 4\n-line 5\n+CHANGED 5\n line 6\n line 7\n line 8\n"
         " line 9\n line 10\n-line 11\n+CHANGED 11\n line 12\n line 13\n line 14"},
        {"changes further apart get hunks of their own", numbered_lines(20), numbered_lines(20, {2, 10}),
         "@@ -1,5 +1,5 @@\n line 1\n-line 2\n+CHANGED 2\n line 3\n line 4\n line 5\n"
         "@@ -7,7 +7,7 @@\n line 7\n line 8\n line 9\n-line 10\n+CHANGED 10\n line 11\n line 12\n line 13"},
        {"line numbers count the equal lines set aside", numbered_lines(10000), numbered_lines(10000, {5000}),
         "@@ -4997,7 +4997,7 @@\n line 4997\n line 4998\n line 4999\n-line 5000\n+CHANGED 5000\n"
         " line 5001\n line 5002\n line 5003"},
        {"a longer golden output than the actual one", "a\nb\nc\nd\n", "a\nd\n", "@@ -1,4 +1,2 @@\n a\n-b\n-c\n d"},
        {"an equal tail inside a changed line is not an equal line", "a\nXend\n", "a\nYend\n",
         "@@ -1,2 +1,2 @@\n a\n-Xend\n+Yend"},
        {"an added line equal to its neighbours still gets three lines of context after it", "b\nb\nc\nd\ne\nf\n",
         "X\nb\nb\nb\nc\nd\ne\nf\n", "@@ -1,5 +1,7 @@\n+X\n b\n b\n+b\n c\n d\n e"},
        {"the context after such a line reaches past the equal lines set aside", "beta\nbeta\ngamma\nx\n",
         "gamma\nbeta\nbeta\nbeta\ngamma\nx\n", "@@ -1,4 +1,6 @@\n+gamma\n beta\n beta\n+beta\n gamma\n x"},
    };
    for (const DiffRow& row : rows) {
        SCOPED_TRACE(row.why);
        // The header is prepended here, so each row lists only hunks. The path given is copied
        // into the --- line unchanged.
        EXPECT_EQ(harness::line_diff(row.golden, row.actual, "tests/golden/live/x.stdout"),
                  "--- tests/golden/live/x.stdout\n+++ actual\n" + row.expected);
    }
}

// One hunk of a diff as read back: where it starts in each output (1-based, the line before it
// when it takes no lines there), how many lines it takes, and its marked lines.
struct ReadHunk {
    std::size_t golden_start = 0;
    std::size_t golden_count = 0;
    std::size_t actual_start = 0;
    std::size_t actual_count = 0;
    std::vector<std::string> lines;  // mark and text

    // 0-based index in the golden output of the hunk's first line.
    std::size_t golden_first() const { return golden_count == 0 ? golden_start : golden_start - 1; }
    // A line starting with a space is context. The counters stop at the first - or + line from
    // their end.
    std::size_t leading_context() const {
        std::size_t count = 0;
        while (count < lines.size() && lines[count][0] == ' ') ++count;
        return count;
    }
    std::size_t trailing_context() const {
        std::size_t count = 0;
        while (count < lines.size() && lines[lines.size() - 1 - count][0] == ' ') ++count;
        return count;
    }
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the empty piece after a final line break, and still returns a last line that
    // has no break.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The hunks of a diff whose lines all end with a line break and need no escapes; a malformed
// diff is a test failure.
std::vector<ReadHunk> read_hunks(const std::string& diff) {
    const std::vector<std::string> lines = lines_of(diff);
    std::vector<ReadHunk> hunks;
    EXPECT_GE(lines.size(), 2u);
    // Counting starts at 2 to skip the --- and +++ header lines.
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("@@ ", 0) == 0) {
            ReadHunk hunk;
            // The %zu fields expect the start,count form for both sides. A head written without
            // commas reads fewer than four fields and fails the check.
            const int read = std::sscanf(line.c_str(), "@@ -%zu,%zu +%zu,%zu @@", &hunk.golden_start,
                                         &hunk.golden_count, &hunk.actual_start, &hunk.actual_count);
            EXPECT_EQ(read, 4) << line;
            hunks.push_back(hunk);
        } else {
            EXPECT_FALSE(hunks.empty()) << "a line before the first hunk head: " << line;
            // Lines starting with a backslash fail this check, such as the no-line-break note.
            // This is why read_hunks needs inputs where every line ends with a line break.
            EXPECT_TRUE(!line.empty() && (line[0] == ' ' || line[0] == '-' || line[0] == '+')) << line;
            if (!hunks.empty() && !line.empty()) hunks.back().lines.push_back(line);
        }
    }
    return hunks;
}

// `golden` changed by the hunks, checking that they agree with it on the way.
std::vector<std::string> apply_hunks(const std::vector<std::string>& golden, const std::vector<ReadHunk>& hunks) {
    std::vector<std::string> out;
    // next is the 0-based index of the next golden line not yet used. It only moves forward, which
    // is how overlapping or backward hunks are caught.
    std::size_t next = 0;
    for (const ReadHunk& hunk : hunks) {
        std::size_t golden_seen = 0;
        std::size_t actual_seen = 0;
        EXPECT_GE(hunk.golden_first(), next) << "hunks overlap or go backwards";
        while (next < hunk.golden_first() && next < golden.size()) out.push_back(golden[next++]);
        for (const std::string& line : hunk.lines) {
            // Context and - lines use up one golden line and must match it. Context and + lines
            // are written to the output. A context line therefore does both.
            if (line[0] != '+') {
                EXPECT_LT(next, golden.size());
                if (next < golden.size()) {
                    EXPECT_EQ(line.substr(1), golden[next]);
                }
                ++next;
                ++golden_seen;
            }
            if (line[0] != '-') {
                out.push_back(line.substr(1));
                ++actual_seen;
            }
        }
        EXPECT_EQ(golden_seen, hunk.golden_count);
        EXPECT_EQ(actual_seen, hunk.actual_count);
        // The output size minus this hunk's actual lines is the index at which the hunk began in
        // the actual text. It has to match the + start, read 1-based or, for an empty side, as the
        // line before.
        EXPECT_EQ(hunk.actual_count == 0 ? hunk.actual_start : hunk.actual_start - 1, out.size() - hunk.actual_count);
    }
    while (next < golden.size()) out.push_back(golden[next++]);
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    // Every line gets a line break, so diffs of joined text meet read_hunks' precondition. An
    // empty vector gives an empty string.
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(LineDiff, RandomPairsGetHunksWithFullContextThatApplyCleanly) {
    constexpr std::size_t context = 3;
    // Few distinct lines, so that changes often add or remove a line equal to its neighbours.
    const std::string words[] = {"a", "b", "c", "d"};
    for (unsigned seed = 1; seed <= 400; ++seed) {
        // Each seed makes its own generator, so a failing seed reproduces on its own. The trace
        // below prints that seed.
        std::mt19937 random(seed);
        const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
        std::vector<std::string> golden;
        // The golden text has 0 to 15 lines.
        for (std::size_t i = below(16); i > 0; --i) golden.push_back(words[below(4)]);
        // A few edits of the golden lines, anywhere.
        std::vector<std::string> actual = golden;
        for (std::size_t edits = 1 + below(4); edits > 0; --edits) {
            // at may equal actual.size(), which allows an insert at the end. An erase or replace
            // at that index does nothing.
            const std::size_t at = below(actual.size() + 1);
            switch (below(3)) {
                case 0: actual.insert(actual.begin() + static_cast<std::ptrdiff_t>(at), words[below(4)]); break;
                case 1:
                    if (at < actual.size()) actual.erase(actual.begin() + static_cast<std::ptrdiff_t>(at));
                    break;
                default:
                    if (at < actual.size()) actual[at] = words[below(4)];
                    break;
            }
        }
        // Edits can cancel out, for example an insert followed by erasing the same line. Equal
        // pairs are skipped because they have no hunk to check.
        if (actual == golden) continue;
        const std::string diff = harness::line_diff(joined(golden), joined(actual), "g");
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + diff);
        ASSERT_EQ(diff.rfind("--- g\n+++ actual\n@@ ", 0), 0u);

        const std::vector<ReadHunk> hunks = read_hunks(diff);
        EXPECT_EQ(apply_hunks(golden, hunks), actual);
        for (std::size_t h = 0; h < hunks.size(); ++h) {
            const ReadHunk& hunk = hunks[h];
            SCOPED_TRACE("hunk " + std::to_string(h + 1));
            const std::size_t leading = hunk.leading_context();
            const std::size_t trailing = hunk.trailing_context();
            ASSERT_LT(leading, hunk.lines.size()) << "a hunk without a change";
            // Full context at both ends unless the output begins or ends first.
            EXPECT_TRUE(leading == context || (leading < context && hunk.golden_first() == 0)) << leading;
            const std::size_t golden_end = hunk.golden_first() + hunk.golden_count;
            EXPECT_TRUE(trailing == context || (trailing < context && golden_end == golden.size())) << trailing;
            // Inside a hunk no more than twice the context separates two changes...
            std::size_t run = 0;
            for (std::size_t i = leading; i < hunk.lines.size() - trailing; ++i) {
                run = hunk.lines[i][0] == ' ' ? run + 1 : 0;
                EXPECT_LE(run, 2 * context);
            }
            // ...and changes further apart than that are in hunks of their own.
            if (h > 0) {
                const ReadHunk& before = hunks[h - 1];
                // This is the index in the golden text just past the previous hunk's last change.
                // The distance from it to this hunk's first change counts the equal lines between
                // them, and that count must be over six, or the two hunks would have been merged.
                const std::size_t last_change_end =
                    before.golden_first() + before.golden_count - before.trailing_context();
                EXPECT_GT(hunk.golden_first() + leading - last_change_end, 2 * context);
            }
        }
        // The loop stops at the first failing seed, so one fault is not reported 400 times.
        if (HasFailure()) break;
    }
}

TEST(LineDiff, CutsALongDiffAndALongLineAndCountsWhatIsLeftOut) {
    harness::LineDiffLimits limits;
    limits.max_diff_lines = 4;
    limits.max_line_bytes = 5;
    // One hunk head and 20 lines: 4 shown, 17 left out.
    const std::string diff =
        harness::line_diff(numbered_lines(10), numbered_lines(10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), "g", limits);
    // The hunk head counts toward the four-line limit, so only three diff lines follow it.
    EXPECT_EQ(diff,
              "--- g\n+++ actual\n@@ -1,10 +1,10 @@\n-line  ... (1 more byte)\n"
              "-line  ... (1 more byte)\n-line  ... (1 more byte)\n... 17 more lines of the diff left out");
}

TEST(LineDiff, PastTheWorkBoundSaysWhereTheOutputsFirstDiffer) {
    harness::LineDiffLimits limits;
    limits.max_work = 100;
    // 9 differing lines on each side after 2 equal ones: (9 + 1) x (18 + 1) is past 100.
    const std::string golden = "same\nsame\n" + numbered_lines(9) + "tail\n";
    const std::string actual = "same\nsame\n" + numbered_lines(9, {1, 2, 3, 4, 5, 6, 7, 8, 9}) + "tail\n";
    EXPECT_EQ(harness::line_diff(golden, actual, "g", limits),
              "--- g\n+++ actual\nthe outputs differ in too many lines for a line diff (9 golden and 9 actual "
              "lines after 2 equal ones); they first differ on line 3:\n-line 1\n+CHANGED 1");
    // Within the bound the same pair gets a real diff.
    limits.max_work = 1000;
    // 12 is 2 equal lines, plus 9 changed lines, plus the tail, so the real diff covers every
    // golden line in one hunk.
    EXPECT_NE(harness::line_diff(golden, actual, "g", limits).find("@@ -1,12 +1,12 @@"), std::string::npos);
}

TEST(LineDiff, TwoHugeOutputsThatDifferEverywhereGiveAShortAnswer) {
    // 64 MiB each, 64-byte lines, every line different: far past the bound.
    constexpr std::size_t size = std::size_t{64} << 20;
    std::string golden(size, 'g');
    std::string actual(size, 'a');
    for (std::size_t i = 63; i < size; i += 64) golden[i] = actual[i] = '\n';
    const std::string diff = harness::line_diff(golden, actual, "g");
    EXPECT_LT(diff.size(), 2000u);
    EXPECT_NE(diff.find("(1048576 golden and 1048576 actual lines after 0 equal ones); they first differ on line 1:"),
              std::string::npos)
        << diff;
    // A 63-byte line is shown in full, which means it falls under the default per-line cut.
    EXPECT_NE(diff.find("\n-" + std::string(63, 'g')), std::string::npos);
    EXPECT_NE(diff.find("\n+" + std::string(63, 'a')), std::string::npos);
}

TEST(LineDiff, OneHugeLineIsCutNotCopied) {
    const std::string golden(std::size_t{8} << 20, 'x');
    // Neither text has a line break, so each is one line of several MiB. Only the actual line has
    // the extra y.
    const std::string actual = golden + "y";
    const std::string diff = harness::line_diff(golden, actual, "g");
    EXPECT_LT(diff.size(), 2000u);
    // The golden line is reported with its size minus 400 bytes left out, which means the default
    // limits keep 400 bytes of a line.
    EXPECT_NE(diff.find("... (" + std::to_string(golden.size() - 400) + " more bytes)"), std::string::npos) << diff;
}

}  // namespace
}  // namespace harness
