/*
 * Tests parse_transcript, which reads transcript text into marks, the raw lines and commands, each
 * command with its shell-split words, its standard input and the expected pieces of its output
 * streams, exit code and line span. One sample holding every form is checked field by field, both
 * with LF and with CRLF line ends. Smaller tests cover exit-code numbers, how the line end is
 * chosen, a byte-order mark, marks with and without text, and input substitution. A final table
 * checks the 1-based line, the byte column and the message of each parse error.
 */
#include "golden_cli/transcript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "transcript_fixture.h"

namespace golden_cli {
namespace {

using namespace std::string_view_literals;
using testing_support::parsed;

constexpr std::string_view every_form =
    "# a comment before the marks\n"
    "%ignore   waits for the fix  \n"
    "%should-fail\n"
    "%time-limit 1500ms\n"
    "\n"
    "$ LANG=C kro 'a b' \"%{home}\"\n"
    "< first\n"
    "<\n"
    "<\\ \\x00\\e\n"
    "# inside the block\n"
    "> out\n"
    ">\n"
    ">* a\\*b*\n"
    ">...\n"
    ">\\ tail\n"
    "! err\n"
    "? -3\n"
    "# after the block\n"
    "$ kro two\n"
    "<@ input/one.txt\n"
    ">@ expected/two.out\n"
    "!@ two.err\n";

// line is the 1-based transcript line the piece was read from.
void expect_piece(const ExpectedPiece& piece, ExpectedKind kind, std::string_view text, std::uint32_t line) {
    EXPECT_EQ(piece.kind, kind);
    EXPECT_EQ(piece.text, text);
    EXPECT_EQ(piece.line, line);
}

void expect_every_form(const Transcript& transcript) {
    EXPECT_TRUE(transcript.marks.ignore);
    // The text after %ignore is trimmed of the spaces before and after it.
    EXPECT_EQ(transcript.marks.ignore_reason, "waits for the fix");
    EXPECT_TRUE(transcript.marks.should_fail);
    EXPECT_EQ(transcript.marks.should_fail_text, std::nullopt);
    EXPECT_EQ(transcript.marks.time_limit, std::chrono::milliseconds{1500});
    ASSERT_EQ(transcript.commands.size(), 2u);
    EXPECT_EQ(transcript.lines.size(), 22u);
    EXPECT_EQ(transcript.lines[5], "$ LANG=C kro 'a b' \"%{home}\"");

    const TranscriptCommand& first = transcript.commands[0];
    EXPECT_EQ(first.at.line, 6u);
    EXPECT_EQ(first.at.column, 1u);
    // text is the command line after "$ ". The words keep %{home} literally, since the parser
    // substitutes nothing in commands.
    EXPECT_EQ(first.text, "LANG=C kro 'a b' \"%{home}\"");
    EXPECT_EQ(first.environment, (std::vector<std::pair<std::string, std::string>>{{"LANG", "C"}}));
    EXPECT_EQ(first.words, (std::vector<std::string>{"kro", "a b", "%{home}"}));
    // "first\n" (6 bytes), the empty < line "\n" (1) and the escaped \0 and \e (2) make 9 bytes.
    // The length is given because of the embedded NUL.
    EXPECT_EQ(std::get<std::string>(first.standard_input), std::string("first\n\n\0\x1b", 9));
    ASSERT_EQ(first.input_pieces.size(), 3u);
    EXPECT_TRUE(first.input_pieces[1].substituted);
    EXPECT_FALSE(first.input_pieces[2].substituted);
    ASSERT_EQ(first.standard_output.size(), 5u);
    expect_piece(first.standard_output[0], ExpectedKind::Line, "out", 11);
    expect_piece(first.standard_output[1], ExpectedKind::Line, "", 12);
    expect_piece(first.standard_output[2], ExpectedKind::Pattern, "a\\*b*", 13);
    expect_piece(first.standard_output[3], ExpectedKind::AnyLines, "", 14);
    expect_piece(first.standard_output[4], ExpectedKind::Bytes, "tail", 15);
    ASSERT_EQ(first.standard_error.size(), 1u);
    expect_piece(first.standard_error[0], ExpectedKind::Line, "err", 16);
    // ? -3 is read with its sign.
    EXPECT_EQ(first.exit_code, -3);
    EXPECT_EQ(first.exit_code_line, 17u);
    EXPECT_EQ(first.first_line, 6u);
    EXPECT_EQ(first.last_line, 17u);

    const TranscriptCommand& second = transcript.commands[1];
    EXPECT_EQ(std::get<InputFile>(second.standard_input).path, "input/one.txt");
    EXPECT_TRUE(second.input_pieces.empty());
    ASSERT_EQ(second.standard_output.size(), 1u);
    expect_piece(second.standard_output[0], ExpectedKind::File, "expected/two.out", 21);
    expect_piece(second.standard_error[0], ExpectedKind::File, "two.err", 22);
    EXPECT_EQ(second.exit_code, 0);
    // Without a ? line, the exit code expected is 0 and its line is 0.
    EXPECT_EQ(second.exit_code_line, 0u);
    EXPECT_EQ(second.first_line, 19u);
    EXPECT_EQ(second.last_line, 22u);
}

// Puts a CR before every LF. It is meant for text with LF line ends only, since an existing CR LF
// would get a second CR.
std::string with_crlf(std::string_view text) {
    std::string crlf;
    for (const char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

TEST(TranscriptParse, ReadsEveryKindOfLine) {
    const Transcript transcript = parsed(every_form);
    expect_every_form(transcript);
    // ends_with_line_end is true because every_form ends with an LF.
    EXPECT_EQ(transcript.line_end, "\n");
    EXPECT_TRUE(transcript.ends_with_line_end);
}

// An exit code is decimal, a sign allowed and leading zeros read as such (the README's answer):
// `? 010` is ten, never octal eight.
TEST(TranscriptParse, ReadsExitCodesAsDecimalNumbers) {
    // Each pair is what follows "? " and the number it must read as. The leading zeros of 03 and
    // 010 are read in base ten.
    const std::pair<std::string_view, std::int32_t> rows[] = {{"3", 3}, {"+3", 3}, {"03", 3}, {"010", 10}, {"-1", -1}};
    for (const auto& [written, code] : rows) {
        SCOPED_TRACE(written);
        const Transcript transcript = parsed("$ kro\n? " + std::string(written) + "\n");
        ASSERT_EQ(transcript.commands.size(), 1u);
        EXPECT_EQ(transcript.commands[0].exit_code, code);
    }
}

TEST(TranscriptParse, ReadsACrlfTranscriptAsTheSame) {
    const Transcript transcript = parsed(with_crlf(every_form));
    expect_every_form(transcript);
    // Only line_end tells the CRLF reading apart from the LF one.
    EXPECT_EQ(transcript.line_end, "\r\n");
}

TEST(TranscriptParse, ReadsALastLineWithoutLineEnd) {
    // A final CR with no LF after it is taken as the line end, not as text, so both texts give
    // "last".
    for (const std::string_view text : {"$ kro\n> last", "$ kro\r\n> last\r"}) {
        SCOPED_TRACE(text);
        const Transcript transcript = parsed(text);
        EXPECT_FALSE(transcript.ends_with_line_end);
        ASSERT_EQ(transcript.commands.size(), 1u);
        EXPECT_EQ(transcript.commands[0].standard_output.at(0).text, "last");
    }
    // Empty text is a transcript with no commands, not an error.
    EXPECT_TRUE(parsed("").commands.empty());
}

// Bless writes new lines with the line end read here. A line whose text ends with a CR of its own
// is written with CR LF after it whatever the transcript's line ends, so it does not decide them.
TEST(TranscriptParse, TakesTheLineEndOfTheFirstLineWithoutACarriageReturnOfItsOwn) {
    // In "$ a\r\r\n> b\n", the first line's text ends with its own CR, so the second line decides
    // and gives LF. When no line decides, as with "$ a\r\r\n" alone or no line end at all, LF is
    // used.
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"$ a\r\n> b\n", "\r\n"},     {"$ a\n> b\r\n", "\n"}, {"$ a\r\r\n> b\n", "\n"},
        {"$ a\r\r\n> b\r\n", "\r\n"}, {"$ a\r\r\n", "\n"},    {"$ a", "\n"},
    };
    for (const auto& [text, line_end] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parsed(text).line_end, line_end);
    }
}

// What editors on Windows put first: passed over when reading, kept for bless to write back.
TEST(TranscriptParse, PassesOverAByteOrderMarkAtTheStart) {
    // The mark is skipped for parsing but stays at the start of lines[0], for bless to write back.
    for (const std::string_view text : {"\xEF\xBB\xBF$ kro\n> out\n", "\xEF\xBB\xBF# c\r\n$ kro\r\n> out\r\n"}) {
        SCOPED_TRACE(text);
        const Transcript transcript = parsed(text);
        ASSERT_EQ(transcript.commands.size(), 1u);
        EXPECT_EQ(transcript.commands[0].words, std::vector<std::string>{"kro"});
        EXPECT_EQ(transcript.commands[0].standard_output.at(0).text, "out");
        EXPECT_TRUE(transcript.lines.at(0).starts_with("\xEF\xBB\xBF"));
    }
}

TEST(TranscriptParse, KeepsAnExpectedFailuresTextAndAnIgnoredCaseWithoutReason) {
    // The should-fail text is trimmed of its leading spaces, and %ignore alone leaves the reason
    // empty.
    const Transcript transcript = parsed("%should-fail  exit code 3\n%ignore\n%time-limit 2s\n");
    EXPECT_EQ(transcript.marks.should_fail_text, "exit code 3");
    EXPECT_TRUE(transcript.marks.ignore);
    EXPECT_EQ(transcript.marks.ignore_reason, std::nullopt);
    EXPECT_EQ(transcript.marks.time_limit, std::chrono::seconds{2});
}

TEST(TranscriptParse, SubstitutesOnlyTheTextOfInputLines) {
    const Transcript transcript = parsed("$ kro\n< a %{home}\n<\\ %{home}\\n\n");
    const auto substitute = [](std::string_view text) { return "[" + std::string(text) + "]"; };
    EXPECT_EQ(standard_input_bytes(transcript.commands.at(0), substitute), "[a %{home}\n]%{home}\n");
}

// line and column are 1-based, and column counts bytes, not characters.
struct ParseErrorRow {
    std::string_view text;
    std::uint32_t line;
    std::uint32_t column;
    std::string_view message;
};

// Columns count bytes: in "> \xc3\xa9\xc3" the stray lead byte is at 5, after a two-byte
// character. The NUL in the printf row is byte 17. After a byte-order mark, columns count from the
// first byte behind it. Shell-split errors are shifted by "$ ", so the quote at offset 4 of "kro
// 'x" is column 7, and | gets an added hint to run commands in a shell. Time-limit errors point at
// column 13, just after "%time-limit ", or at 12 when the value is missing.
const ParseErrorRow parse_error_rows[] = {
    {"x\n", 1, 1, "expected a line that starts with #, %, $, <, >, ! or ?, or an empty line"},
    {"# ok\n $ kro\n", 2, 1, "expected a line that starts with #, %, $, <, >, ! or ?, or an empty line"},
    {"< in\n", 1, 1, "expected a $ command line before this < line"},
    {"# c\n> out\n", 2, 1, "expected a $ command line before this > line"},
    {"! err\n", 1, 1, "expected a $ command line before this ! line"},
    {"? 1\n", 1, 1, "expected a $ command line before this ? line"},
    {"$ kro\n>x\n", 2, 2, "expected `> text`, `>` alone, `>* pattern`, `>~ regex`, `>...`, `>\\ escaped` or `>@ path`"},
    {"$ kro\n!-\n", 2, 2, "expected `! text`, `!` alone, `!* pattern`, `!~ regex`, `!...`, `!\\ escaped` or `!@ path`"},
    {"$ kro\n<x\n", 2, 2, "expected `< text`, `<` alone, `<\\ escaped` or `<@ path`"},
    {"$ kro\n>... \n", 2, 5, "expected nothing after >..."},
    {"$ kro\n>*x\n", 2, 3, "expected a space after >*"},
    {"$ kro\n>\\x\n", 2, 3, "expected a space after >\\"},
    {"$ kro\n<\\x\n", 2, 3, "expected a space after <\\"},
    {"$ kro\n>\\ a\\qb\n", 2, 5, "unknown escape; expected \\\\, \\n, \\r, \\t, \\0, \\e or \\xHH"},
    {"$ kro\n!\\ \\x4\n", 2, 4, "expected two hex digits after \\x"},
    {"$ kro\n<\\ ab\\\n", 2, 6, "expected an escape after \\: \\\\, \\n, \\r, \\t, \\0, \\e or \\xHH"},
    {"$ kro\n>* a\\b\n", 2, 5, "expected \\* or \\\\ in a pattern; a \\ stands before * or \\ only"},
    {"$ kro\n? 1\n? 2\n", 3, 1, "expected one ? line for a command; this is a second"},
    {"$ kro\n? 2147483648\n", 2, 3, "expected an exit code, a whole number from -2147483648 to 2147483647"},
    {"$ kro\n? x\n", 2, 3, "expected an exit code, a whole number from -2147483648 to 2147483647"},
    {"$ kro\n?\n", 2, 3, "expected an exit code, a whole number from -2147483648 to 2147483647"},
    {"$ kro\n? 0x3\n", 2, 3, "expected an exit code, a whole number from -2147483648 to 2147483647"},
    {"%time-limit +5s\n", 1, 13, "expected a time limit above zero, a whole number with its unit: 10s or 500ms"},
    {"%time-limit 5S\n", 1, 13, "expected a time limit above zero, a whole number with its unit: 10s or 500ms"},
    {"$ kro\n?3\n", 2, 2, "expected a space after ?"},
    {"$ kro\n! err\n> out\n", 3, 1, "expected the lines of a command in the order $, <, >, ! and ?"},
    {"$ kro\n> out\n< in\n", 3, 1, "expected the lines of a command in the order $, <, >, ! and ?"},
    {"$ kro\n? 1\n! err\n", 3, 1, "expected the lines of a command in the order $, <, >, ! and ?"},
    {"%nope\n", 1, 2,
     "expected a mark: %ignore, %should-fail, %time-limit, %shell, %merge-stderr, %bless-out-tree, %requires, "
     "%platform or %env"},
    {"%\n", 1, 2,
     "expected a mark: %ignore, %should-fail, %time-limit, %shell, %merge-stderr, %bless-out-tree, %requires, "
     "%platform or %env"},
    {"$ kro\n%ignore\n", 2, 1, "expected marks before the first command, not after it"},
    {"%ignore\n%ignore again\n", 2, 1, "expected one %ignore mark; this is a second"},
    {"%should-fail\n%should-fail\n", 2, 1, "expected one %should-fail mark; this is a second"},
    {"%time-limit 1s\n%time-limit 2s\n", 2, 1, "expected one %time-limit mark; this is a second"},
    {"%time-limit 10\n", 1, 13, "expected a time limit above zero, a whole number with its unit: 10s or 500ms"},
    {"%time-limit 0s\n", 1, 13, "expected a time limit above zero, a whole number with its unit: 10s or 500ms"},
    {"%time-limit 1.5s\n", 1, 13, "expected a time limit above zero, a whole number with its unit: 10s or 500ms"},
    {"%time-limit 99999999999999s\n", 1, 13,
     "expected a time limit above zero, a whole number with its unit: 10s or 500ms"},
    {"%time-limit\n", 1, 12, "expected a time limit above zero, a whole number with its unit: 10s or 500ms"},
    {"$ kro\n>@ out.txt\n> more\n", 3, 1, "expected a >@ file as the whole stream, without other > lines"},
    {"$ kro\n! err\n!@ err.txt\n", 3, 1, "expected a !@ file as the whole stream, without other ! lines"},
    {"$ kro\n<@ in.txt\n< more\n", 3, 1, "expected no other < line after a <@ file, the whole standard input"},
    {"$ kro\n< line\n<@ in.txt\n", 3, 1, "expected a <@ file as the whole standard input, without other < lines"},
    {"$ kro\n>@ ../x\n", 2, 4, "expected a path of names beside the transcript, without empty, . or .. names"},
    {"$ kro\n>@ a/./b\n", 2, 6, "expected a path of names beside the transcript, without empty, . or .. names"},
    {"$ kro\n>@ a//b\n", 2, 6, "expected a path of names beside the transcript, without empty, . or .. names"},
    {"$ kro\n>@ a/\n", 2, 6, "expected a path of names beside the transcript, without empty, . or .. names"},
    {"$ kro\n<@ /etc/passwd\n", 2, 4, "expected a relative path; this one is absolute"},
    {"$ kro\n>@ a\\b\n", 2, 5, "expected / between the names of a path, not \\"},
    {"$ kro\n!@ C:x\n", 2, 5, "expected a path without :, which names a drive on Windows"},
    {"$ kro\n>@\n", 2, 4, "expected a path after @ "},
    {"$ kro 'x\n", 1, 7, "expected a closing ' for this quote"},
    {"$ kro a | b\n", 1, 9,
     "| is shell syntax; quote it to pass it as text; or run the commands in a shell: the key "
     "shell = [\"sh\", \"-c\"] of golden_cli.toml, or a %shell mark"},
    {"$ A=1\n", 1, 6, "expected a program after the environment assignments"},
    {"$\n", 1, 3, "expected a command: a program and its arguments"},
    {"$kro\n", 1, 2, "expected a space after $"},
    {"$ printf \"%s|\" a\0b c\n"sv, 1, 17, "expected no NUL byte in a command line; no program argument can hold one"},
    {"$ A=\0 kro\n"sv, 1, 5, "expected no NUL byte in a command line; no program argument can hold one"},
    {"$ kro '\0'\n"sv, 1, 8, "expected no NUL byte in a command line; no program argument can hold one"},
    {"$ kro\n> a\xff\n", 2, 4, "expected UTF-8 text; the byte \\xff is no part of a UTF-8 character"},
    {"$ kro\n> \xc3\xa9\xc3\n", 2, 5, "expected UTF-8 text; the byte \\xc3 is no part of a UTF-8 character"},
    {"# \xc0\xaf overlong\n", 1, 3, "expected UTF-8 text; the byte \\xc0 is no part of a UTF-8 character"},
    {"# \xed\xa0\x80 surrogate\n", 1, 3, "expected UTF-8 text; the byte \\xed is no part of a UTF-8 character"},
    {"x\n# \xfe\n", 2, 3, "expected UTF-8 text; the byte \\xfe is no part of a UTF-8 character"},
    {"\xEF\xBB\xBFx\n", 1, 1, "expected a line that starts with #, %, $, <, >, ! or ?, or an empty line"},
    {"\xEF\xBB\xBF$ kro \xff\n", 1, 7, "expected UTF-8 text; the byte \\xff is no part of a UTF-8 character"},
    {"# c\n\xEF\xBB\xBF$ kro\n", 2, 1, "expected a line that starts with #, %, $, <, >, ! or ?, or an empty line"},
    {"\xEF\xBB\n", 1, 1, "expected UTF-8 text; the byte \\xef is no part of a UTF-8 character"},
    {"$ kro\r\n>x\r\n", 2, 2,
     "expected `> text`, `>` alone, `>* pattern`, `>~ regex`, `>...`, `>\\ escaped` or `>@ path`"},
};

TEST(TranscriptParse, NamesLineColumnAndWhatWasExpected) {
    for (const ParseErrorRow& row : parse_error_rows) {
        SCOPED_TRACE(row.text);
        auto result = parse_transcript(row.text);
        // Every row must be refused, and the ASSERT stops before error() is read from a success.
        ASSERT_FALSE(result);
        const TextPosition at = position_of(result.error());
        EXPECT_EQ(at.line, row.line);
        EXPECT_EQ(at.column, row.column);
        EXPECT_EQ(result.error().message(), row.message);
    }
}

}  // namespace
}  // namespace golden_cli
