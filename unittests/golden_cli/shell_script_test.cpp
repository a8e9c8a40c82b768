// Placeholders in a command run by a shell: replaced by their values quoted for that shell, so that
// a path with blanks or quotes stays one word.
#include "golden_cli/shell_script.h"

#include <gtest/gtest.h>

namespace golden_cli {
namespace {

TEST(ShellScript, QuotesEachValueForItsShell) {
    const PlaceholderValues values{"/tmp/it's home", "/cases dir", std::nullopt};
    EXPECT_EQ(substitute_for_shell("ls %{home} %{cases}/x %{program} 100%", values, ShellQuoting::Posix),
              "ls '/tmp/it'\\''s home' '/cases dir'/x %{program} 100%");
    const PlaceholderValues windows{"C:\\Temp\\say \"hi\"", "C:\\cases", std::filesystem::path("C:\\bin\\kro.exe")};
    EXPECT_EQ(substitute_for_shell("type %{home}\\a & %{program}", windows, ShellQuoting::Cmd),
              "type \"C:\\Temp\\say \"\"hi\"\"\"\\a & \"C:\\bin\\kro.exe\"");
}

TEST(ShellScript, KnowsCmdByItsName) {
    EXPECT_EQ(quoting_of("cmd"), ShellQuoting::Cmd);
    EXPECT_EQ(quoting_of("C:\\Windows\\System32\\CMD.EXE"), ShellQuoting::Cmd);
    EXPECT_EQ(quoting_of("sh"), ShellQuoting::Posix);
    EXPECT_EQ(quoting_of("/usr/bin/cmdsh"), ShellQuoting::Posix);
}

}  // namespace
}  // namespace golden_cli
