// A case defined with its line in its parameter's type: the registry entry carries that line, the
// suite's column and the name's end, and running the entry runs the function.
#include "harness/test_case.h"

#include <gtest/gtest.h>

namespace {

int calls = 0;

// The line is taken on the line that defines the function; nothing is counted by hand. Each line
// must hold both the recorded line and the definition, so the layout tool leaves them alone.
// clang-format off
constexpr std::uint32_t first_line = __LINE__; void first_case(harness::DefinedOnLine<__LINE__> = {}) { ++calls; }

constexpr std::uint32_t second_line = __LINE__; void second_case(harness::DefinedOnLine<__LINE__> = {}) {}
// clang-format on

constexpr harness::TestCase entries[] = {
    harness::defined_case<first_case>("first_case", "unittests\\runner\\test_case_test.cpp", 4),
    harness::defined_case<second_case>("second_case", "p", 9),
};

struct Row {
    const harness::TestCase& entry;
    std::uint32_t line;
    std::uint32_t column;
    std::uint32_t end_column;
};

TEST(DefinedCase, TakesTheLineOfTheDefinitionAndTheSuitesColumn) {
    const Row rows[] = {
        {entries[0], first_line, 4, 4 + 10},
        {entries[1], second_line, 9, 9 + 11},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.entry.name));
        EXPECT_EQ(row.entry.start_line, row.line);
        EXPECT_EQ(row.entry.end_line, row.line);
        EXPECT_EQ(row.entry.start_col, row.column);
        EXPECT_EQ(row.entry.end_col, row.end_column);
        EXPECT_EQ(row.entry.kind, harness::CaseKind::Integration);
        EXPECT_FALSE(row.entry.is_benchmark());
    }
    EXPECT_EQ(entries[0].source_path, "unittests\\runner\\test_case_test.cpp");
}

TEST(DefinedCase, RunningTheEntryCallsTheFunction) {
    calls = 0;
    const auto body = std::get<harness::TestFn>(entries[0].body);
    EXPECT_EQ(body(), std::nullopt);
    EXPECT_EQ(calls, 1);
}

}  // namespace
