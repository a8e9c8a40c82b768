// Windows: a program search tries the extensions of PATHEXT as cmd.exe does, the home is named by
// both variables that programs read, and a %shell line runs in cmd /c.
#include "platform/system_conventions.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "golden_cli/shell_script.h"
#include "golden_cli/transcript.h"

namespace golden_cli {
namespace {

struct CandidateRow {
    std::string_view name;
    std::string_view pathext;
    std::vector<std::string> expected;
};

TEST(CandidateFileNames, TriesTheExtensionsOfPathext) {
    const CandidateRow rows[] = {
        {"tool", "", {"tool.COM", "tool.EXE", "tool.BAT", "tool.CMD"}},
        {"tool", ".EXE;.CMD", {"tool.EXE", "tool.CMD"}},
        {"tool", ";.EXE;;", {"tool.EXE"}},
        // A name that already ends in one of them is tried as it is first, whatever its case.
        {"tool.exe", ".EXE;.CMD", {"tool.exe", "tool.exe.EXE", "tool.exe.CMD"}},
        {"tool.txt", ".EXE", {"tool.txt.EXE"}},
    };
    for (const CandidateRow& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " with " + std::string(row.pathext));
        EXPECT_EQ(harness::platform::candidate_file_names(row.name, row.pathext), row.expected);
    }
}

TEST(SystemConventions, SplitsPathListsAtSemicolonsAndSetsBothHomeVariables) {
    EXPECT_EQ(harness::platform::path_list_separator(), L';');
    EXPECT_EQ(harness::platform::home_variables(), (std::vector<std::string>{"HOME", "USERPROFILE"}));
}

// A %shell mark that names no shell runs each command line in cmd /c, the line one argument with
// its placeholders in cmd's double quotes (a quote inside doubled), the rest as written.
TEST(SystemConventions, AShellLineRunsInCmdWithItsPlaceholdersQuotedForCmd) {
    EXPECT_EQ(harness::platform::default_shell(), (std::vector<std::string>{"cmd", "/c"}));
    const auto parsed = parse_transcript("%shell\n$ type %{home}\\a.txt | sort > %{cases}\\out & %{program} /?\n");
    ASSERT_TRUE(parsed) << parsed.error().message();
    const Transcript& transcript = *parsed;
    ASSERT_EQ(transcript.commands.size(), 1U);
    ASSERT_TRUE(transcript.commands.front().shell);
    const PlaceholderValues values{"C:\\Temp\\say \"hi\"", "C:\\my cases", std::filesystem::path("C:\\bin\\kro.exe")};
    EXPECT_EQ(
        shell_arguments(harness::platform::default_shell(), transcript.commands.front().script, values),
        (std::vector<std::string>{
            "cmd", "/c",
            "type \"C:\\Temp\\say \"\"hi\"\"\"\\a.txt | sort > \"C:\\my cases\"\\out & \"C:\\bin\\kro.exe\" /?"}));
}

}  // namespace
}  // namespace golden_cli
