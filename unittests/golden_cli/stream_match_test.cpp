#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "golden_cli/transcript_match.h"
#include "transcript_fixture.h"

namespace golden_cli {
namespace {

using testing_support::files_of;
using testing_support::output_pieces;
using testing_support::parsed;

struct MatchRow {
    std::string_view expected;  // `>` lines after "$ run"
    std::string_view actual;
    bool matches;
};

using namespace std::string_view_literals;

const MatchRow match_rows[] = {
    // Literal lines: each with its LF, the whole stream and nothing more.
    {"> a\n> b\n", "a\nb\n", true},
    {"> a\n> b\n", "a\nb", false},
    {"> a\n> b\n", "a\nb\nc\n", false},
    {"> a\n> b\n", "a\n", false},
    {">\n", "\n", true},
    {"", "", true},
    {"", "\n", false},
    {"> a\n", "a\r\n", false},
    {"> h\xC3\xA9 *\n", "h\xC3\xA9 *\n", true},
    {"> literal*\n", "literalX\n", false},
    // Patterns: `*` within one line only; escaped stars and backslashes stand for themselves.
    {">* a*c\n", "abbc\n", true},
    {">* a*c\n", "ac\n", true},
    {">* a*c\n", "ab\nc\n", false},
    {">* a*c\n", "abc", false},
    {">* *\n", "\n", true},
    {">* a\\*c\n", "a*c\n", true},
    {">* a\\*c\n", "abc\n", false},
    {">* a\\\\c\n", "a\\c\n", true},
    {">* *x*x*\n", "axbxc\n", true},
    {">* *x*x*\n", "ax\n", false},
    {">* ab*ba\n", "aba\n", false},
    {">* ab*ba\n", "abba\n", true},
    // Any lines: none or more whole lines, at the start, in the middle and at the end.
    {">...\n", "", true},
    {">...\n", "a\nb\n", true},
    {">...\n", "a\nb", true},
    {">...\n> end\n", "x\ny\nend\n", true},
    {">...\n> end\n", "end\n", true},
    {">...\n> end\n", "x\nend\nz\n", false},
    {"> start\n>...\n", "start\nq\n", true},
    {"> start\n>...\n", "begin\nq\n", false},
    {"> a\n>...\n> z\n", "a\nz\n", true},
    {"> a\n>...\n> z\n", "a\nb\nc\nz\n", true},
    {"> a\n>...\n> z\n", "a\nz\nz\n", true},
    {"> a\n>...\n> z\n", "a\nb\n", false},
    {">...\n> x\n>...\n> x\n", "x\nx\n", true},
    {">...\n> x\n>...\n> x\n", "x\n", false},
    {">...\n>* k=*\n>...\n", "a\nk=1\nb\n", true},
    {">...\n>* k=*\n>...\n", "a\nk\nb\n", false},
    // Bytes: exactly these, no line end implied; they join with the lines around them.
    {">\\ no newline at end\n", "no newline at end", true},
    {">\\ no newline at end\n", "no newline at end\n", false},
    {">\\ \\x00\\x01\\n\n", "\0\x01\n"sv, true},
    {">\\ \\xff\\xFE\\r\\n\n", "\xff\xfe\r\n", true},
    {"> a\n>\\ b\n", "a\nb", true},
    {">\\ ab\n> c\n", "abc\n", true},
    {">\\ ab\n>...\n> c\n", "abx\nc\n", true},
    {">...\n>\\ a\n>...\n>\\ b\\n\n", "a1\nab\n", true},
};

TEST(StreamMatch, MatchesPiecesAgainstTheBytesOfAStream) {
    for (const MatchRow& row : match_rows) {
        SCOPED_TRACE(std::string(row.expected) + " against \"" + std::string(row.actual) + "\"");
        EXPECT_EQ(stream_matches(output_pieces(row.expected), row.actual, {}), row.matches);
    }
}

TEST(StreamMatch, ReadsTheExpectationsOfACrlfTranscriptWithoutTheirCarriageReturns) {
    const Transcript transcript = parsed("$ run\r\n> a\r\n>* b*\r\n>\\ c\\n\r\n");
    EXPECT_TRUE(stream_matches(transcript.commands.at(0).standard_output, "a\nbb\nc\n", {}));
    EXPECT_FALSE(stream_matches(transcript.commands.at(0).standard_output, "a\r\nbb\r\nc\r\n", {}));
}

TEST(StreamMatch, ComparesAFileStreamWithTheFilesBytes) {
    const auto pieces = output_pieces(">@ expected/out.txt\n");
    const FileBytes files = files_of({{"expected/out.txt", "hello\n"}});
    EXPECT_TRUE(stream_matches(pieces, "hello\n", files));
    EXPECT_FALSE(stream_matches(pieces, "hello", files));
    EXPECT_FALSE(stream_matches(pieces, "hello\n", files_of({})));
    EXPECT_FALSE(stream_matches(pieces, "hello\n", {}));
}

// Every run of lines is a place an any-lines piece may end, so trying them one by one for each piece
// would take exponential time; the output is large enough that only a bounded matcher finishes.
TEST(StreamMatch, StaysBoundedOnManyAnyLinesAgainstALargeOutput) {
    std::string expected;
    for (int i = 0; i < 30; ++i) expected += ">...\n> a\n";
    expected += "> b\n";
    std::string actual;
    for (int i = 0; i < 20'000; ++i) actual += "a\n";
    const auto pieces = output_pieces(expected);
    EXPECT_FALSE(stream_matches(pieces, actual, {}));
    EXPECT_TRUE(stream_matches(pieces, actual + "b\n", {}));
}

TEST(StreamMatch, ChecksTheExitCodeAndBothStreams) {
    const Transcript transcript = parsed("$ run\n> out\n! err\n? 2\n");
    const TranscriptCommand& command = transcript.commands.at(0);
    EXPECT_TRUE(command_matches(command, {"out\n", "err\n", 2}, {}));
    EXPECT_FALSE(command_matches(command, {"out\n", "err\n", 0}, {}));
    EXPECT_FALSE(command_matches(command, {"out\n", "", 2}, {}));
    EXPECT_FALSE(command_matches(command, {"", "err\n", 2}, {}));
}

}  // namespace
}  // namespace golden_cli
