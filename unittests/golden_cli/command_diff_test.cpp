/*
 * Checks command_diff, which shows where one parsed transcript command and its actual outcome
 * differ, in the transcript's own notation. Lines marked with two spaces matched, "- " lines were
 * expected, "+ " lines were printed, and "@@" lines count context left out. Each table row parses
 * a one-command transcript, pairs it with an outcome (standard output, standard error, exit code)
 * and compares the whole diff text. A second test checks how a long stream and a long line are
 * cut.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "golden_cli/transcript_diff.h"
#include "golden_cli/transcript_match.h"
#include "transcript_fixture.h"

namespace golden_cli {
namespace {

using testing_support::files_of;
using testing_support::parsed;

// Inclusive at both ends: numbered_lines(1, 3, "> ") gives "> 1\n> 2\n> 3\n".
std::string numbered_lines(int from, int to, std::string_view prefix) {
    std::string lines;
    for (int i = from; i <= to; ++i) lines += std::string(prefix) + std::to_string(i) + "\n";
    return lines;
}

// One case: `why` names it in the trace, `text` is parsed as a transcript, and `diff` is the exact
// expected output.
struct DiffRow {
    std::string_view why;
    std::string text;  // a transcript of one command
    CommandOutcome outcome;
    std::string diff;
};

std::vector<DiffRow> diff_rows() {
    return {
        {"a changed line between wildcards",
         "$ kro status --all\n> header\n>* took * ms\n> middle\n>...\n> end\n",
         {"header\ntook 5 ms\nMIDDLE\nx\ny\nend\n", "", 0},
         "$ kro status --all\n"
         "  > header\n"
         "  >* took * ms\n"
         "- > middle\n"
         "+ > MIDDLE\n"
         "  >...\n"
         "  > end"},
        {"three lines of context around each change, the rest counted",
         "$ seq 20\n" + numbered_lines(1, 20, "> "),
         {numbered_lines(1, 9, "") + "ten\n" + numbered_lines(11, 20, ""), "", 0},
         "$ seq 20\n"
         "@@ 6 lines as expected @@\n"
         "  > 7\n"
         "  > 8\n"
         "  > 9\n"
         "- > 10\n"
         "+ > ten\n"
         "  > 11\n"
         "  > 12\n"
         "  > 13\n"
         "@@ 7 lines as expected @@"},
        {"two changes close together share their context",
         "$ kro\n> a\n> b\n> c\n> d\n> e\n",
         {"a\nB\nc\nd\nE\n", "", 0},
         "$ kro\n  > a\n- > b\n+ > B\n  > c\n  > d\n- > e\n+ > E"},
        {"adjacent changed lines: what was expected first, then what was printed",
         "$ kro\n> a\n> b\n> c\n",
         {"A\nB\nc\n", "", 0},
         "$ kro\n- > a\n- > b\n+ > A\n+ > B\n  > c"},
        {"each stream that differs, then the exit codes",
         "$ kro run\n> same\n! warning\n",
         {"same\n", "error: \xff\n", 2},
         "$ kro run\n- ! warning\n+ !\\ error: \\xff\\n\n- ? 0\n+ ? 2"},
        {"a \\ piece that matched the start of a line is shown as matching",
         "$ kro\n>\\ id=\n> 42\n> x\n",
         {"id=42\ny\n", "", 0},
         "$ kro\n  >\\ id=\n  > 42\n- > x\n+ > y"},
        {"only the exit code", "$ kro\n> ok\n? 1\n", {"ok\n", "", 0}, "$ kro\n- ? 1\n+ ? 0"},
        {"output where none was expected, without a final line end",
         "$ kro\n",
         {"a\nb", "", 0},
         "$ kro\n+ > a\n+ >\\ b"},
        {"expected output that is missing",
         "$ kro\n> a\n>...\n>\\ \\e\n",
         {"", "", 0},
         "$ kro\n- > a\n  >...\n- >\\ \\e"},
        {"a file's lines against the printed ones",
         "$ kro\n>@ expected.txt\n",
         {"one\nthree\n", "", 0},
         "$ kro\n  >@ expected.txt\n  > one\n- > two\n+ > three"},
        {"a file that cannot be read",
         "$ kro\n!@ missing.txt\n",
         {"", "oops\n", 0},
         "$ kro\n- !@ missing.txt (cannot be read)\n+ ! oops"},
    };
}

TEST(CommandDiff, ShowsTheMismatchInTheTranscriptsOwnNotation) {
    // Only expected.txt exists, so the >@ row can read its file while the row for missing.txt
    // cannot.
    const FileBytes files = files_of({{"expected.txt", "one\ntwo\n"}});
    for (const DiffRow& row : diff_rows()) {
        SCOPED_TRACE(row.why);
        const Transcript transcript = parsed(row.text);
        ASSERT_EQ(transcript.commands.size(), 1u);
        EXPECT_EQ(command_diff(transcript.commands[0], row.outcome, files), row.diff);
    }
}

TEST(CommandDiff, CutsALongStreamAndALongLine) {
    const Transcript transcript = parsed("$ kro\n");
    const std::string long_line(1000, 'x');
    const std::string diff =
        command_diff(transcript.commands.at(0), {long_line + "\n" + numbered_lines(1, 300, ""), "", 0}, {});
    // The line is "> " and the x's: 400 bytes of it are shown.
    const std::string start = "$ kro\n+ > " + std::string(398, 'x') + " [cut: 602 more bytes]\n+ > 1\n";
    EXPECT_EQ(diff.substr(0, start.size()), start);
    // 301 lines were printed: the long line and 1 to 300. Of these, 200 are shown (the long line
    // and 1 to 199), and the other 101 are counted.
    const std::string end = "+ > 199\n@@ 101 more lines not shown @@";
    EXPECT_EQ(diff.substr(diff.size() - end.size()), end);
}

}  // namespace
}  // namespace golden_cli
