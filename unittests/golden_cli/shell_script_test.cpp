// Placeholders in a command run by a shell: replaced by their values quoted for that shell, so that
// a path with blanks or quotes stays one word.
#include "golden_cli/shell_script.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace golden_cli {
namespace {

// For a Posix shell a value goes in single quotes, and a quote inside it closes them, adds \' and
// opens them again, so "it's" becomes 'it'\''s'. A placeholder with no value, such as %{program}
// here, and a lone "%" stay as written. For cmd, a value goes in double quotes, each quote inside
// it is doubled, and backslashes are kept.
TEST(ShellScript, QuotesEachValueForItsShell) {
    const PlaceholderValues values{"/tmp/it's home", "/cases dir", std::nullopt};
    EXPECT_EQ(substitute_for_shell("ls %{home} %{cases}/x %{program} 100%", values, ShellQuoting::Posix),
              "ls '/tmp/it'\\''s home' '/cases dir'/x %{program} 100%");
    const PlaceholderValues windows{"C:\\Temp\\say \"hi\"", "C:\\cases", std::filesystem::path("C:\\bin\\kro.exe")};
    EXPECT_EQ(substitute_for_shell("type %{home}\\a & %{program}", windows, ShellQuoting::Cmd),
              "type \"C:\\Temp\\say \"\"hi\"\"\"\\a & \"C:\\bin\\kro.exe\"");
}

// The shell's words are copied as they are, then the whole substituted line follows as one last
// argument. The first word picks the quoting: double quotes for cmd.exe, single quotes for bash.
TEST(ShellScript, ArgumentsAreTheShellsWordsThenTheLineQuotedForItsProgram) {
    const PlaceholderValues values{"C:\\Temp\\my home", "C:\\cases", std::nullopt};
    const std::vector<std::string> cmd = {"C:\\Windows\\System32\\cmd.exe", "/d", "/c"};
    EXPECT_EQ(shell_arguments(cmd, "type %{home}\\a.txt | sort", values),
              (std::vector<std::string>{"C:\\Windows\\System32\\cmd.exe", "/d", "/c",
                                        "type \"C:\\Temp\\my home\"\\a.txt | sort"}));
    const std::vector<std::string> sh = {"bash", "-e", "-c"};
    EXPECT_EQ(shell_arguments(sh, "cat %{home}/a.txt | sort", values),
              (std::vector<std::string>{"bash", "-e", "-c", "cat 'C:\\Temp\\my home'/a.txt | sort"}));
}

// The name is judged by its last path part, in any case and with or without ".exe"; a name that
// only starts with "cmd" is Posix.
TEST(ShellScript, KnowsCmdByItsName) {
    EXPECT_EQ(quoting_of("cmd"), ShellQuoting::Cmd);
    EXPECT_EQ(quoting_of("C:\\Windows\\System32\\CMD.EXE"), ShellQuoting::Cmd);
    EXPECT_EQ(quoting_of("sh"), ShellQuoting::Posix);
    EXPECT_EQ(quoting_of("/usr/bin/cmdsh"), ShellQuoting::Posix);
}

}  // namespace
}  // namespace golden_cli
