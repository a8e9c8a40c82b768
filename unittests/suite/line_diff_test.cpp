/*
 * Tests line_diff, which compares a golden output with an actual one and returns a unified diff
 * headed by the golden path and actual. The rows cover hunk shape, three lines of context, line
 * numbering, and visible escapes for lost line breaks, carriage returns, control characters and
 * bytes that are not UTF-8. LineDiffLimits is then checked: the cap on diff lines and on bytes per
 * line, and the work bound past which only the first differing pair of lines is reported. The last
 * two tests feed outputs of many megabytes and expect a reply under 2000 bytes.
 */
#include "tests/golden_live/line_diff.h"

#include <string>

#include <gtest/gtest.h>

namespace golden_live {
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
    std::string expected;  // after the two header lines
};

// A line whose final break was lost or added shows as removed and added again, with the marker no
// line break at the end under the side that lacks it.
TEST(LineDiff, ShowsUnifiedHunksWithVisibleText) {
    const DiffRow rows[] = {
        {"a final line break lost is a change of that line, said in words", "a\nb\n", "a\nb",
         "@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ no line break at the end"},
        {"a final line break added", "x", "x\n", "@@ -1,1 +1,1 @@\n-x\n\\ no line break at the end\n+x"},
        {"CR LF against LF shows the carriage return", "ID\n", "ID\r\n", "@@ -1,1 +1,1 @@\n-ID\n+ID\\r"},
        {"bytes that are not UTF-8 and control characters are escaped; valid UTF-8 is kept",
         "ok\n", "o\xffk \x1b[0m\t\\ \xc2\x85 \xe2\x82\xac \xed\xa0\x80\n",
         "@@ -1,1 +1,1 @@\n-ok\n+o\\xffk \\u{1b}[0m\\t\\\\ \\u{85} \xe2\x82\xac \\xed\\xa0\\x80"},
        {"an empty golden output", "", "one\ntwo\n", "@@ -0,0 +1,2 @@\n+one\n+two"},
        {"an empty actual output", "one\n", "", "@@ -1,1 +0,0 @@\n-one"},
        {"three lines of context, and changes within six lines share a hunk",
         numbered_lines(20), numbered_lines(20, {5, 11}),
         "@@ -2,13 +2,13 @@\n line 2\n line 3\n line 4\n-line 5\n+CHANGED 5\n line 6\n line 7\n line 8\n"
         " line 9\n line 10\n-line 11\n+CHANGED 11\n line 12\n line 13\n line 14"},
        {"changes further apart get hunks of their own", numbered_lines(20), numbered_lines(20, {2, 10}),
         "@@ -1,5 +1,5 @@\n line 1\n-line 2\n+CHANGED 2\n line 3\n line 4\n line 5\n"
         "@@ -7,7 +7,7 @@\n line 7\n line 8\n line 9\n-line 10\n+CHANGED 10\n line 11\n line 12\n line 13"},
        {"line numbers count the equal lines set aside", numbered_lines(10000), numbered_lines(10000, {5000}),
         "@@ -4997,7 +4997,7 @@\n line 4997\n line 4998\n line 4999\n-line 5000\n+CHANGED 5000\n"
         " line 5001\n line 5002\n line 5003"},
        {"a longer golden output than the actual one", "a\nb\nc\nd\n", "a\nd\n",
         "@@ -1,4 +1,2 @@\n a\n-b\n-c\n d"},
        {"an equal tail inside a changed line is not an equal line", "a\nXend\n", "a\nYend\n",
         "@@ -1,2 +1,2 @@\n a\n-Xend\n+Yend"},
    };
    for (const DiffRow& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(line_diff(row.golden, row.actual, "tests/golden/live/x.stdout"),
                  "--- tests/golden/live/x.stdout\n+++ actual\n" + row.expected);
    }
}

TEST(LineDiff, CutsALongDiffAndALongLineAndCountsWhatIsLeftOut) {
    LineDiffLimits limits;
    limits.max_diff_lines = 4;
    limits.max_line_bytes = 5;
    // One hunk head and 20 lines: 4 shown, 17 left out.
    const std::string diff = line_diff(numbered_lines(10), numbered_lines(10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
                                       "g", limits);
    EXPECT_EQ(diff, "--- g\n+++ actual\n@@ -1,10 +1,10 @@\n-line  ... (1 more byte)\n"
                    "-line  ... (1 more byte)\n-line  ... (1 more byte)\n... 17 more lines of the diff left out");
}

TEST(LineDiff, PastTheWorkBoundSaysWhereTheOutputsFirstDiffer) {
    LineDiffLimits limits;
    limits.max_work = 100;
    // 9 differing lines on each side after 2 equal ones: (9 + 1) x (18 + 1) is past 100.
    const std::string golden = "same\nsame\n" + numbered_lines(9) + "tail\n";
    const std::string actual = "same\nsame\n" + numbered_lines(9, {1, 2, 3, 4, 5, 6, 7, 8, 9}) + "tail\n";
    EXPECT_EQ(line_diff(golden, actual, "g", limits),
              "--- g\n+++ actual\nthe outputs differ in too many lines for a line diff (9 golden and 9 actual "
              "lines after 2 equal ones); they first differ on line 3:\n-line 1\n+CHANGED 1");
    // Within the bound the same pair gets a real diff.
    limits.max_work = 1000;
    // A bound of 1000 admits the 190 of this pair, so one ordinary hunk covers all 12 lines.
    EXPECT_NE(line_diff(golden, actual, "g", limits).find("@@ -1,12 +1,12 @@"), std::string::npos);
}

TEST(LineDiff, TwoHugeOutputsThatDifferEverywhereGiveAShortAnswer) {
    // 64 MiB each, 64-byte lines, every line different: far past the bound.
    constexpr std::size_t size = std::size_t{64} << 20;
    std::string golden(size, 'g');
    std::string actual(size, 'a');
    // Every 64th byte becomes a line break, so each side holds 1048576 lines of 63 letters and no
    // line is common to both.
    for (std::size_t i = 63; i < size; i += 64) golden[i] = actual[i] = '\n';
    const std::string diff = line_diff(golden, actual, "g");
    EXPECT_LT(diff.size(), 2000u);
    EXPECT_NE(diff.find("(1048576 golden and 1048576 actual lines after 0 equal ones); they first differ on line 1:"),
              std::string::npos)
        << diff;
    EXPECT_NE(diff.find("\n-" + std::string(63, 'g')), std::string::npos);
    EXPECT_NE(diff.find("\n+" + std::string(63, 'a')), std::string::npos);
}

TEST(LineDiff, OneHugeLineIsCutNotCopied) {
    // The golden output is a single 8 MiB line without a line break and the actual one adds a
    // byte, so the one changed line must be cut.
    const std::string golden(std::size_t{8} << 20, 'x');
    const std::string actual = golden + "y";
    const std::string diff = line_diff(golden, actual, "g");
    EXPECT_LT(diff.size(), 2000u);
    // The shown golden line keeps 400 bytes, so the count left out is the line's size less 400.
    EXPECT_NE(diff.find("... (" + std::to_string(golden.size() - 400) + " more bytes)"), std::string::npos) << diff;
}

}  // namespace
}  // namespace golden_live
