/*
 * Checks split_command, which turns one command line into leading NAME=value assignments and
 * program words the way a POSIX shell splits them, but refuses anything a shell would expand or
 * read as syntax. It has three table tests: accepted lines with their expected assignments and
 * words, leading words that only look like assignments, and rejected lines with the byte offset
 * and message of the error. Each row runs under SCOPED_TRACE with its line, so a failure names the
 * input that caused it.
 */
#include "golden_cli/shell_words.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace golden_cli {
namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;
using Words = std::vector<std::string>;

// One accepted line. environment holds its leading assignments in written order, and words holds
// the program and its arguments after quote removal.
struct SplitRow {
    std::string_view line;
    Environment environment;
    Words words;
};

// Quoted pieces next to each other join into one word, so 'it''s' gives its. Single quotes keep
// every byte, while inside double quotes a backslash escapes only ", \, $ and `, so \n and \' keep
// their backslash. Glob characters, and a # or ~ inside a word, pass through as text. Assignments
// count only before the program, so B=2 after kro stays an argument. Only the first = splits, so
// A=x=y gives A the value x=y.
const SplitRow split_rows[] = {
    {"kro --help", {}, {"kro", "--help"}},
    {" \tkro   a\tb  ", {}, {"kro", "a", "b"}},
    {"echo 'a  b' \"c  d\"", {}, {"echo", "a  b", "c  d"}},
    {"echo 'it''s' x'y'\"z\"", {}, {"echo", "its", "xyz"}},
    {"echo '' \"\"", {}, {"echo", "", ""}},
    {"echo 'a\\b \"$x\" `y` | ;'", {}, {"echo", "a\\b \"$x\" `y` | ;"}},
    {"echo \"a\\\"b\\\\c\\$d\\`e\"", {}, {"echo", "a\"b\\c$d`e"}},
    {"echo \"a\\nb\\'c\"", {}, {"echo", "a\\nb\\'c"}},
    {"echo \"it's | <x>\"", {}, {"echo", "it's | <x>"}},
    {"echo a\\ b \\' \\\" \\\\ \\$ \\|", {}, {"echo", "a b", "'", "\"", "\\", "$", "|"}},
    {"echo *.txt ? [ab] a#b a~b {x} !", {}, {"echo", "*.txt", "?", "[ab]", "a#b", "a~b", "{x}", "!"}},
    {"echo h\xC3\xA9llo", {}, {"echo", "h\xC3\xA9llo"}},
    {"A=1 B='x y' _c9= kro run", {{"A", "1"}, {"B", "x y"}, {"_c9", ""}}, {"kro", "run"}},
    {"A=1 kro B=2", {{"A", "1"}}, {"kro", "B=2"}},
    {"A=x=y kro", {{"A", "x=y"}}, {"kro"}},
};

// An ASSERT inside the loop ends the whole test at the first row that fails to split, and it
// prints that row's error message.
TEST(ShellWords, SplitsAsAShellSplitsWithoutExpandingAnything) {
    for (const SplitRow& row : split_rows) {
        SCOPED_TRACE(row.line);
        auto split = split_command(row.line);
        // The failure branch stops here, before *split would reach a value that is not there.
        ASSERT_TRUE(split) << split.error().message();
        const CommandWords& command = *split;
        EXPECT_EQ(command.environment, row.environment);
        EXPECT_EQ(command.words, row.words);
    }
}

// A word is an assignment only when its name and its `=` are written plainly and the name is one.
TEST(ShellWords, TakesOnlyPlainNameEqualsWordsAsAssignments) {
    // Each pair is a line and the word expected as its program. Quoting or escaping the name or
    // the =, a name that starts with a digit, an empty name and a name with - all make the word an
    // ordinary program word.
    const std::pair<std::string_view, std::string_view> programs[] = {
        {"'A=1' kro", "A=1"}, {"\"A\"=1 kro", "A=1"}, {"A\\=1 kro", "A=1"},
        {"1A=x kro", "1A=x"}, {"=x kro", "=x"},       {"A-B=x kro", "A-B=x"},
    };
    for (const auto& [line, program] : programs) {
        SCOPED_TRACE(line);
        auto split = split_command(line);
        ASSERT_TRUE(split);
        const CommandWords& command = *split;
        // No assignment may be taken from any of these lines.
        EXPECT_TRUE(command.environment.empty());
        EXPECT_EQ(command.words, (Words{std::string(program), "kro"}));
    }
}

// One rejected line. offset is the zero-based byte in line that the error points at.
struct SyntaxErrorRow {
    std::string_view line;
    std::size_t offset;
    std::string_view message;
};

// Syntax characters point at themselves: offset 7 in "echo a | b" is the |. An unclosed quote
// points at its opening quote, 5 in "echo 'abc", and a trailing backslash points at the backslash,
// 8. A blank line points at its end, 3 for a space, a space and a tab. Inside double quotes, $ and
// ` get their own message, and # and ~ are refused only where they start a word.
const SyntaxErrorRow syntax_error_rows[] = {
    {"echo a | b", 7, "| is shell syntax; quote it to pass it as text"},
    {"echo a&", 6, "& is shell syntax; quote it to pass it as text"},
    {"echo a;b", 6, "; is shell syntax; quote it to pass it as text"},
    {"echo <in", 5, "< is shell syntax; quote it to pass it as text"},
    {"echo a>out", 6, "> is shell syntax; quote it to pass it as text"},
    {"echo (x)", 5, "( is shell syntax; quote it to pass it as text"},
    {"echo x)", 6, ") is shell syntax; quote it to pass it as text"},
    {"echo $HOME", 5, "$ is shell syntax; quote it to pass it as text"},
    {"echo `date`", 5, "` is shell syntax; quote it to pass it as text"},
    {"echo 'abc", 5, "expected a closing ' for this quote"},
    {"echo x \"abc", 7, "expected a closing \" for this quote"},
    {"echo \"a\\\"", 5, "expected a closing \" for this quote"},
    {"echo abc\\", 8, "expected a character after \\"},
    {"echo \"a$x\"", 7,
     "$ is shell syntax within double quotes too; write \\$ or use single quotes to pass it as text"},
    {"echo \"`x`\"", 6,
     "` is shell syntax within double quotes too; write \\` or use single quotes to pass it as text"},
    {"echo #c", 5, "# starts a comment in a shell; quote it to pass it as text"},
    {"echo ~/x", 5, "~ is the home directory to a shell; quote it to pass it as text, or write %{home}"},
    {"A=\"$HOME\" kro", 3,
     "$ is shell syntax within double quotes too; write \\$ or use single quotes to pass it as text"},
    {"", 0, "expected a command: a program and its arguments"},
    {"  \t", 3, "expected a command: a program and its arguments"},
    {"A=1 B=2 ", 8, "expected a program after the environment assignments"},
};

TEST(ShellWords, RefusesShellSyntaxAtItsByte) {
    for (const SyntaxErrorRow& row : syntax_error_rows) {
        SCOPED_TRACE(row.line);
        auto split = split_command(row.line);
        ASSERT_FALSE(split);
        const harness::Error& error = split.error();
        // Every refusal must carry a place. Its line is always 0 because split_command sees a
        // single line.
        ASSERT_TRUE(error.place());
        EXPECT_EQ(*error.place(), (harness::TextPlace{.line = 0, .offset = row.offset}));
        EXPECT_EQ(error.message(), row.message);
    }
}

}  // namespace
}  // namespace golden_cli
