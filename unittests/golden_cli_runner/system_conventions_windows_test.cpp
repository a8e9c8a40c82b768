// Windows: a program search tries the extensions of PATHEXT as cmd.exe does, and the home is named
// by both variables that programs read.
#include "golden_cli/system_conventions.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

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
        EXPECT_EQ(candidate_file_names(row.name, row.pathext), row.expected);
    }
}

TEST(SystemConventions, SplitsPathListsAtSemicolonsAndSetsBothHomeVariables) {
    EXPECT_EQ(path_list_separator(), L';');
    EXPECT_EQ(home_variables(), (std::vector<std::string>{"HOME", "USERPROFILE"}));
}

}  // namespace
}  // namespace golden_cli
