/*
 * Checks the rule for naming a file beside a transcript. beside_file_problem accepts only a
 * non-empty relative path of plain names joined by single '/'. It refuses absolute and drive
 * paths, `.` and `..` components, empty components, backslashes and colons, while names that
 * merely start with dots pass. beside_file joins an accepted path below a directory.
 */
#include "golden_cli/beside_file.h"

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace golden_cli {
namespace {

struct BesideRow {
    std::string_view path;
    bool accepted;
};
constexpr BesideRow beside_rows[] = {
    {"input.txt", true},    {"expected/out.bin", true}, {"a/b/c", true},
    {".hidden", true},      {"..data", true},           {"", false},
    {"/etc/passwd", false}, {"../secret", false},       {"a/../../secret", false},
    {"a/..", false},        {"./input.txt", false},     {"a//b", false},
    {"a/", false},          {"a\\..\\b", false},        {"C:/Windows/win.ini", false},
    {"c:secret", false},    {"file.txt:stream", false},
};

// Only a relative, '/'-separated path of plain components names a file beside the transcript.
TEST(BesideFile, AcceptsOnlyPlainRelativePaths) {
    for (const BesideRow& row : beside_rows) {
        SCOPED_TRACE(row.path);
        const harness::Error problem = beside_file_problem(row.path);
        // An empty Error means the path was accepted.
        EXPECT_EQ(!problem, row.accepted) << problem.message();
    }
}

TEST(BesideFile, NamesAFileBelowTheDirectory) {
    const std::filesystem::path directory = std::filesystem::path("cases") / "kro";
    EXPECT_EQ(beside_file(directory, "expected/out.bin"), directory / "expected" / "out.bin");
}

}  // namespace
}  // namespace golden_cli
