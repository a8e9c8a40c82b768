/*
 * Tests bless_transcript, which takes a parsed transcript and the outcomes of its commands and
 * returns transcript text those outcomes match, together with the files whose bytes must be
 * rewritten. The round-trip rows check that a transcript that already matches comes back byte for
 * byte with no files listed. The rewrite rows check which lines are kept, replaced, removed or
 * added, and that the result parses back to as many commands and matches. Further tests cover
 * output that is not text and streams kept in files.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "golden_cli/transcript_bless.h"
#include "golden_cli/transcript_match.h"
#include "transcript_fixture.h"

namespace golden_cli {
namespace {

using testing_support::files_of;
using testing_support::parsed;

using namespace std::string_literals;

// Parses text through the fixture, blesses it and keeps only the new text, dropping the list of
// files. A text that fails to parse adds a test failure and is blessed as an empty transcript.
std::string blessed(std::string_view text, const std::vector<CommandOutcome>& outcomes, const FileBytes& files = {}) {
    return bless_transcript(parsed(text), outcomes, files).text;
}

// Bless keeps what it is given when it is what the commands did: blessing again changes nothing.
struct RoundTripRow {
    // Label shown by SCOPED_TRACE when a row fails.
    std::string_view why;
    std::string_view text;
    // One outcome per command, in order. A command past the end of this list is left as written.
    std::vector<CommandOutcome> outcomes;
};

std::vector<RoundTripRow> round_trip_rows() {
    return {
        {"every kind of line, comments inside blocks",
         "# sorting\n%time-limit 5s\n\n$ LANG=C sort -n\n< 10\n<\n<\\ 9\n# output\n> \n>* 1*\n>...\n>\\ 9\n"
         "! warn  \n# code\n? +3\n\n# between\n$ sort --bad\n!* sort: *\n? 2\n# trailing\n",
         {{"\n10\nx\ny\n9", "warn  \n", 3}, {"", "sort: no such option\n", 2}}},
        {"CRLF line ends", "$ a\r\n> one\r\n>...\r\n! two\r\n? 1\r\n", {{"one\n1\n2\n", "two\n", 1}}},
        {"no line end after the last line", "$ a\n> one", {{"one\n", "", 0}}},
        {"a line of its own ending with CR", "$ a\n> one\r\r\n> two\r\r", {{"one\r\ntwo\r\n", "", 0}}},
        {"a file stream and no expectations", "$ a\n>@ out.txt\n$ b\n", {{"file\n", "", 0}, {"", "", 0}}},
        {"a command without an outcome stays as written", "$ a\n> one\n$ b\n> gone\n", {{"one\n", "", 0}}},
        {"a byte-order mark before the first line", "\xEF\xBB\xBF$ a\n> one\n", {{"one\n", "", 0}}},
    };
}

TEST(TranscriptBless, ReturnsATranscriptThatMatchesByteForByte) {
    const FileBytes files = files_of({{"out.txt", "file\n"}});
    for (const RoundTripRow& row : round_trip_rows()) {
        SCOPED_TRACE(row.why);
        const Transcript transcript = parsed(row.text);
        // Checks the precondition of a round trip: every outcome already matches its command, so
        // bless has nothing to change.
        for (std::size_t i = 0; i < row.outcomes.size(); ++i) {
            ASSERT_TRUE(command_matches(transcript.commands.at(i), row.outcomes[i], files));
        }
        const BlessedTranscript result = bless_transcript(transcript, row.outcomes, files);
        EXPECT_EQ(result.text, row.text);
        // No file is listed because out.txt already holds the bytes its stream produced.
        EXPECT_TRUE(result.files.empty());
    }
}

// One rewrite. blessed is the exact text expected for a single command's outcome.
struct RewriteRow {
    std::string_view why;
    std::string_view text;
    CommandOutcome outcome;
    std::string_view blessed;
};

std::vector<RewriteRow> rewrite_rows() {
    return {
        {"a changed middle line is replaced in place; the wildcards elsewhere stay",
         "$ kro status\n> header\n>* took * ms\n> middle\n>...\n> end\n",
         {"header\ntook 5 ms\nMIDDLE\nx\ny\nend\n", "", 0},
         "$ kro status\n> header\n>* took * ms\n> MIDDLE\n>...\n> end\n"},
        {"a pattern that no longer fits goes, the lines around it stay",
         "$ kro\n> a\n>* b=*\n> c\n",
         {"a\nB\nc\n", "", 0},
         "$ kro\n> a\n> B\n> c\n"},
        {"lines after trailing any-lines are taken by it",
         "$ kro\n> a\n>...\n",
         {"b\nc\n", "", 0},
         "$ kro\n> b\n>...\n"},
        {"a changed line after leading any-lines is replaced in place",
         "$ kro\n>...\n> x\n> y\n",
         {"p\nq\ny\n", "", 0},
         "$ kro\n>...\n> q\n> y\n"},
        {"a \\ piece that ends inside a line stays, and so does the rest of that line",
         "$ kro\n>\\ id=\n> 42\n> x\n",
         {"id=42\ny\n", "", 0},
         "$ kro\n>\\ id=\n> 42\n> y\n"},
        {"the rest of a line after a \\ piece is written when it changed",
         "$ kro\n>\\ id=\n> 42\n",
         {"id=43\n", "", 0},
         "$ kro\n>\\ id=\n> 43\n"},
        {"new lines after the last piece", "$ kro\n> a\n", {"a\nb\n\n", "", 0}, "$ kro\n> a\n> b\n>\n"},
        {"an exit code added after the streams",
         "$ kro\n> a\n# about b\n! b\n$ next\n",
         {"a\n", "b\n", 4},
         "$ kro\n> a\n# about b\n! b\n? 4\n$ next\n"},
        {"an exit code removed when it became 0, its comment kept",
         "$ kro\n# fails\n? 1\n# after\n",
         {"", "", 0},
         "$ kro\n# fails\n# after\n"},
        {"an exit code rewritten when it changed", "$ kro\n? +1\n", {"", "", -2}, "$ kro\n? -2\n"},
        {"an exit code kept as written when it is the same",
         "$ kro\n> old\n? +1\n",
         {"new\n", "", 1},
         "$ kro\n> new\n? +1\n"},
        {"a stream that had no lines is written after the one before",
         "$ kro\n< in\n> out\n? 1\n",
         {"out\n", "oops\n", 1},
         "$ kro\n< in\n> out\n! oops\n? 1\n"},
        {"standard output written before standard error, input kept",
         "$ kro\n< in\n<\\ x\\n\n! e\n",
         {"o\n", "e\n", 0},
         "$ kro\n< in\n<\\ x\\n\n> o\n! e\n"},
        {"a comment before a removed line stays in its place",
         "$ kro\n> a\n# about b\n> b\n> c\n",
         {"a\nc\n", "", 0},
         "$ kro\n> a\n# about b\n> c\n"},
        {"a line that is not plain text is written with escapes",
         "$ kro\n> ok\n",
         {"ok\n\xff\xfe bad\n\x1b[1mbold\x1b[0m\ttab\nr\r\n\xC2\x85\\x\nlast", "", 0},
         "$ kro\n> ok\n>\\ \\xff\\xfe bad\\n\n>\\ \\e[1mbold\\e[0m\\ttab\\n\n>\\ r\\r\\n\n>\\ \\xc2\\x85\\\\x\\n\n"
         ">\\ last\n"},
        {"plain text keeps its tabs, spaces and non-ASCII letters",
         "$ kro\n",
         {" a\tb \xC3\xA9\n", "", 0},
         "$ kro\n>  a\tb \xC3\xA9\n"},
        {"a CRLF transcript writes new lines with CRLF", "$ kro\r\n> a\r\n", {"b\n", "", 1}, "$ kro\r\n> b\r\n? 1\r\n"},
        {"without a line end at the end, none is added", "$ kro\n> a", {"a\nb\n", "", 0}, "$ kro\n> a\n> b"},
        {"a byte-order mark stays before the first line",
         "\xEF\xBB\xBF# c\n$ kro\n> a\n",
         {"b\n", "", 0},
         "\xEF\xBB\xBF# c\n$ kro\n> b\n"},
    };
}

// Beyond the exact text, the result must parse again into as many commands as before, and its
// first command must match the outcome. That holds bless's output to being a valid transcript and
// not only the expected bytes.
TEST(TranscriptBless, RebuildsWhatNoLongerMatchesAroundWhatStillDoes) {
    for (const RewriteRow& row : rewrite_rows()) {
        SCOPED_TRACE(row.why);
        const std::string result = blessed(row.text, {row.outcome});
        EXPECT_EQ(result, row.blessed);
        const Transcript again = parsed(result);
        ASSERT_EQ(again.commands.size(), parsed(row.text).commands.size());
        EXPECT_TRUE(command_matches(again.commands.at(0), row.outcome, {}));
    }
}

TEST(TranscriptBless, ReadsBackTheExactBytesOfOutputThatIsNotText) {
    std::string bytes;
    // Every byte value 0 to 255 once, then a CR LF and multibyte sequences, some not valid UTF-8.
    // Bless must therefore escape whatever is not text, and reading the result back must give the
    // same bytes.
    for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
    bytes += "\r\n\xE2\x82\xAC\xF0\x9F\x98\x80\xED\xA0\x80\xC3";
    // The same bytes on both streams, with exit code 1, so standard output, standard error and the
    // ? line are all written.
    const CommandOutcome outcome{bytes, bytes, 1};
    const Transcript again = parsed(blessed("$ kro\n", {outcome}));
    ASSERT_EQ(again.commands.size(), 1u);
    EXPECT_TRUE(command_matches(again.commands[0], outcome, {}));
}

// A file stream keeps its >@ or !@ line unchanged. Only a file whose bytes differ from the new
// output is listed, with the bytes to write: out/one.txt changes, and err.txt already holds
// "same\n".
TEST(TranscriptBless, ListsFilesToRewriteInsteadOfTheirLines) {
    const std::string text = "$ kro\n>@ out/one.txt\n!@ err.txt\n";
    const FileBytes files = files_of({{"out/one.txt", "old\n"}, {"err.txt", "same\n"}});
    const BlessedTranscript result =
        bless_transcript(parsed(text), std::vector<CommandOutcome>{{"new\n", "same\n", 0}}, files);
    EXPECT_EQ(result.text, text);
    EXPECT_EQ(result.files, (std::vector<std::pair<std::string, std::string>>{{"out/one.txt", "new\n"}}));
    // With an empty FileBytes no file can be read, so neither stream can be shown to match and
    // both files are listed.
    const BlessedTranscript unreadable = bless_transcript(parsed(text), std::vector<CommandOutcome>{{"", "", 0}}, {});
    EXPECT_EQ(unreadable.files.size(), 2u);
}

}  // namespace
}  // namespace golden_cli
