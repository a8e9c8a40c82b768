// The marks and keys that change how a transcript reads: the shell (its command lines and heredocs
// are a script), merged streams (no `!` lines) and the conditions %requires, %platform and %env.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "golden_cli/transcript.h"
#include "transcript_fixture.h"

namespace golden_cli {
namespace {

using testing_support::parsed;

// Under %shell the first command's script runs from its `$` line through the line that ends its
// last heredoc. `> not an expectation` comes before EOF, so it is body text, not output, and
// `<<-'END'` lets the tab-indented `\tEND` close the second heredoc.
TEST(TranscriptShell, ACommandLineAndItsHeredocsAreOneScript) {
    const Transcript transcript = parsed(
        "%shell\n"
        "$ cat <<EOF | tr a-z A-Z; cat <<-'END'\n"
        "> not an expectation\n"
        "EOF\n"
        "\t$HOME\n"
        "\tEND\n"
        "> NOT AN EXPECTATION\n"
        "> $HOME\n"
        "$ echo a | wc -l  # no heredoc\n"
        "> 1\n");
    ASSERT_EQ(transcript.commands.size(), 2u);
    const TranscriptCommand& first = transcript.commands[0];
    EXPECT_TRUE(first.shell);
    // A shell command keeps its whole text for the shell and is not split into words.
    EXPECT_TRUE(first.words.empty());
    EXPECT_EQ(first.text, "cat <<EOF | tr a-z A-Z; cat <<-'END'");
    // The script joins its lines with `\n` and has no line end after the last one.
    EXPECT_EQ(first.script, "cat <<EOF | tr a-z A-Z; cat <<-'END'\n> not an expectation\nEOF\n\t$HOME\n\tEND");
    EXPECT_EQ(first.script_last_line, 6u);
    ASSERT_EQ(first.standard_output.size(), 2u);
    EXPECT_EQ(first.standard_output[0].line, 7u);
    EXPECT_EQ(transcript.commands[1].script, "echo a | wc -l  # no heredoc");
    // 0 says the script has no lines past the command line.
    EXPECT_EQ(transcript.commands[1].script_last_line, 0u);
}

// Setting `shell` in ParseOptions does what the mark does. Neither the quoted `'<<EOF'` nor the
// here-string `<<<b` opens a heredoc: the next line parses as expected output, where an open
// heredoc with no EOF line would be refused.
TEST(TranscriptShell, TheConfigurationsShellKeyReadsLikeTheMark) {
    ParseOptions options;
    options.shell = true;
    auto result = parse_transcript("$ echo '<<EOF' a<<<b | cat\n> <<EOF a\n", options);
    ASSERT_TRUE(result) << result.error().message();
    const Transcript& transcript = *result;
    ASSERT_EQ(transcript.commands.size(), 1u);
    EXPECT_TRUE(transcript.commands[0].shell);
    EXPECT_EQ(transcript.commands[0].standard_output.size(), 1u);
    // Without the key the same line is refused.
    EXPECT_FALSE(parse_transcript("$ echo a | cat\n"));
}

TEST(TranscriptShell, MarkWordsNameTheShell) {
    const Transcript transcript = parsed("%shell bash -e -c\n$ true\n");
    // Words after the mark are kept as given; a bare %shell gives an empty list.
    EXPECT_EQ(transcript.marks.shell, (std::vector<std::string>{"bash", "-e", "-c"}));
    EXPECT_EQ(parsed("%shell\n$ true\n").marks.shell, std::vector<std::string>{});
}

// The two spaces in `sqlite3  jq` make no empty name: runs of spaces only separate words.
TEST(TranscriptConditions, MarksNameProgramsPlatformsAndVariables) {
    const Transcript transcript = parsed(
        "%requires sqlite3  jq\n"
        "%platform posix\n"
        "%env DISPLAY XDG_RUNTIME_DIR\n"
        "%merge-stderr\n"
        "%bless-out-tree\n"
        "$ true\n");
    EXPECT_EQ(transcript.marks.conditions.programs, (std::vector<std::string>{"sqlite3", "jq"}));
    EXPECT_EQ(transcript.marks.conditions.platforms, std::vector<std::string>{"posix"});
    EXPECT_EQ(transcript.marks.conditions.variables, (std::vector<std::string>{"DISPLAY", "XDG_RUNTIME_DIR"}));
    EXPECT_TRUE(transcript.marks.merge_stderr);
    EXPECT_TRUE(transcript.marks.bless_out_tree);
    EXPECT_FALSE(parsed("$ true\n").marks.bless_out_tree);
}

// One transcript that must be refused, with the 1-based line and column of the error and its exact
// message.
struct MarkErrorRow {
    std::string_view text;
    bool merge_key = false;  // the configuration merges the streams
    std::uint32_t line;
    std::uint32_t column;
    std::string_view message;
};

// `%requires` is 9 characters, so a missing program is reported at column 10, trailing spaces or
// not. In `%platform posix macos` the refused word starts at column 17, and a repeated mark is
// reported at column 1 of its second line. An unended heredoc is reported at its command, and `X `
// with a trailing space does not end `<<-X`.
const MarkErrorRow mark_error_rows[] = {
    {"%requires\n", false, 1, 10, "expected a program after %requires"},
    {"%requires   \n", false, 1, 10, "expected a program after %requires"},
    {"%platform\n", false, 1, 10, "expected a platform after %platform"},
    {"%platform linux\n", false, 1, 11, "expected a platform, posix or windows, not linux"},
    {"%platform posix macos\n", false, 1, 17, "expected a platform, posix or windows, not macos"},
    {"%env\n", false, 1, 5, "expected a variable after %env"},
    {"%env A-B\n", false, 1, 6, "expected a variable name, not A-B"},
    {"%requires a\n%requires b\n", false, 2, 1, "expected one %requires mark; this is a second"},
    {"%shell\n%shell\n", false, 2, 1, "expected one %shell mark; this is a second"},
    {"%merge-stderr now\n", false, 1, 15, "expected nothing after %merge-stderr"},
    {"%bless-out-tree all\n", false, 1, 17, "expected nothing after %bless-out-tree"},
    {"%bless-out-tree\n%bless-out-tree\n", false, 2, 1, "expected one %bless-out-tree mark; this is a second"},
    {"%merge-stderr\n$ kro\n> out\n! err\n", false, 4, 1,
     "expected > lines only: standard error goes to standard output (%merge-stderr)"},
    {"$ kro\n! err\n", true, 2, 1,
     "expected > lines only: standard error goes to standard output (the key merge-stderr)"},
    {"%shell\n$ cat <<EOF\nline\n", false, 2, 1, "expected the line EOF that ends the heredoc this command opens"},
    {"%shell\n$ cat <<-X\nX \n", false, 2, 1, "expected the line X that ends the heredoc this command opens"},
    {"%shell\n$  \n", false, 2, 2, "expected a command after $"},
};

TEST(TranscriptConditions, BadMarksAreErrorsAtTheirPlace) {
    for (const MarkErrorRow& row : mark_error_rows) {
        SCOPED_TRACE(row.text);
        ParseOptions options;
        // Rows with merge_key set take the merge from the configuration, which changes the
        // message's last words to `(the key merge-stderr)`.
        options.merge_stderr = row.merge_key;
        auto result = parse_transcript(row.text, options);
        ASSERT_FALSE(result);
        const TextPosition at = position_of(result.error());
        EXPECT_EQ(at.line, row.line);
        EXPECT_EQ(at.column, row.column);
        EXPECT_EQ(result.error().message(), row.message);
    }
}

}  // namespace
}  // namespace golden_cli
