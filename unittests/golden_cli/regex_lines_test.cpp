// `>~` and `!~` lines: a whole line matched by a regular expression, checked byte for byte for the
// match, the diff and bless of each row.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "golden_cli/text_regex.h"
#include "golden_cli/transcript_bless.h"
#include "golden_cli/transcript_diff.h"
#include "golden_cli/transcript_match.h"
#include "transcript_fixture.h"

namespace golden_cli {
namespace {

using testing_support::parsed;

// `diff` is checked only when `matches` is false, and `blessed` is checked for every row. In a
// diff, "- " marks an expected line that was not met, "+ " a printed line, and two spaces a line
// that was kept; the diff has no final line end.
struct RegexRow {
    std::string_view why;
    std::string_view text;  // a transcript of one command
    CommandOutcome outcome;
    bool matches;
    std::string_view diff;     // when it does not match
    std::string_view blessed;  // the transcript after bless
};

const std::vector<RegexRow>& regex_rows() {
    static const std::vector<RegexRow> rows = {
        {"a regular expression matches the whole line",
         "$ kro\n>~ took \\d+ ms\n",
         {"took 15 ms\n", "", 0},
         true,
         "",
         "$ kro\n>~ took \\d+ ms\n"},
        {"anchored at both ends: a match inside the line is not enough",
         "$ kro\n>~ \\d+\n",
         {"x15\n", "", 0},
         false,
         "$ kro\n- >~ \\d+\n+ > x15",
         "$ kro\n> x15\n"},
        {"bless keeps a line that still matches and replaces the one that changed",
         "$ kro\n> header\n>~ took \\d+ ms\n> end\n",
         {"HEADER\ntook 3 ms\nend\n", "", 0},
         false,
         "$ kro\n- > header\n+ > HEADER\n  >~ took \\d+ ms\n  > end",
         "$ kro\n> HEADER\n>~ took \\d+ ms\n> end\n"},
        {"standard error has the same form",
         "$ kro\n!~ error: .* \\(code [0-9]+\\)\n? 1\n",
         {"", "error: disk full (code 28)\n", 1},
         true,
         "",
         "$ kro\n!~ error: .* \\(code [0-9]+\\)\n? 1\n"},
        {"one line only: a pattern never takes the next line",
         "$ kro\n>~ a.*\n",
         {"ab\ncd\n", "", 0},
         false,
         "$ kro\n  >~ a.*\n+ > cd",
         "$ kro\n>~ a.*\n> cd\n"},
        {"a line without a line end does not match, as with >*",
         "$ kro\n>~ a\n",
         {"a", "", 0},
         false,
         "$ kro\n- >~ a\n+ >\\ a",
         "$ kro\n>\\ a\n"},
        {"* repeats what stands before it, unlike in a >* line",
         "$ kro\n>~ a*\n>* a*\n",
         {"abc\nabc\n", "", 0},
         false,
         "$ kro\n- >~ a*\n+ > abc\n  >* a*",
         "$ kro\n> abc\n>* a*\n"},
        {"the rest of a line after a \\ piece",
         "$ kro\n>\\ id=\n>~ [0-9a-f]{8}\n",
         {"id=deadbeef\n", "", 0},
         true,
         "",
         "$ kro\n>\\ id=\n>~ [0-9a-f]{8}\n"},
        {"the line is UTF-8: . is one character, \\C any byte",
         "$ kro\n>~ h.llo\n>~ \\C\n",
         {"h\xC3\xA9llo\n\xff\n", "", 0},
         true,
         "",
         "$ kro\n>~ h.llo\n>~ \\C\n"},
        {"a byte that is not UTF-8 is no character",
         "$ kro\n>~ .\n",
         {"\xff\n", "", 0},
         false,
         "$ kro\n- >~ .\n+ >\\ \\xff\\n",
         "$ kro\n>\\ \\xff\\n\n"},
    };
    return rows;
}

// Rows need an engine, since every row has a `~` line.
TEST(RegexLines, MatchDiffAndBlessByteForByte) {
    if (!TextRegex::available()) GTEST_SKIP() << "this build has no regular-expression engine";
    for (const RegexRow& row : regex_rows()) {
        SCOPED_TRACE(row.why);
        const Transcript transcript = parsed(row.text);
        ASSERT_EQ(transcript.commands.size(), 1u);
        const TranscriptCommand& command = transcript.commands[0];
        EXPECT_EQ(command_matches(command, row.outcome, {}), row.matches);
        if (!row.matches) {
            EXPECT_EQ(command_diff(command, row.outcome, {}), row.diff);
        }
        const std::string blessed = bless_transcript(transcript, std::vector{row.outcome}, {}).text;
        EXPECT_EQ(blessed, row.blessed);
        // Parsing the blessed text again and matching the same outcome checks that bless yields a
        // passing transcript, not only the expected text.
        EXPECT_TRUE(command_matches(parsed(blessed).commands.at(0), row.outcome, {}));
    }
}

// The column is counted from 1 on the pattern's line. In ">~ (a" column 4 is the "(", in "!~ took
// a{1001}" column 10 is the "{", and in ">~x" column 3 is where the space was expected.
struct RegexErrorRow {
    std::string_view text;
    std::uint32_t column;
    std::string_view message;
};

// Without an engine even a valid pattern such as "a" fails, and the error points at the first byte
// of the pattern.
TEST(RegexLines, APatternThatDoesNotCompileIsASyntaxErrorAtItsPlace) {
    const RegexErrorRow available_rows[] = {
        {"$ kro\n>~ (a\n", 4, "expected a regular expression: missing ): (a"},
        {"$ kro\n!~ took a{1001}\n", 10, "expected a regular expression: invalid repetition size: {1001}"},
        {"$ kro\n>~ [z-a]\n", 5, "expected a regular expression: invalid character class range: z-a"},
        {"$ kro\n>~x\n", 3, "expected a space after >~"},
    };
    const RegexErrorRow unavailable_rows[] = {
        {"$ kro\n>~ a\n", 4, "expected a regular expression: regular-expression lines are not available in this build"},
    };
    for (const RegexErrorRow& row : TextRegex::available() ? std::span<const RegexErrorRow>(available_rows)
                                                           : std::span<const RegexErrorRow>(unavailable_rows)) {
        SCOPED_TRACE(row.text);
        const auto result = parse_transcript(row.text);
        ASSERT_FALSE(result);
        const TextPosition at = position_of(result.error());
        EXPECT_EQ(at.line, 2u);
        EXPECT_EQ(at.column, row.column);
        EXPECT_EQ(result.error().message(), row.message);
    }
}

}  // namespace
}  // namespace golden_cli
