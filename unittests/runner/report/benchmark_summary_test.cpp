/*
 * Checks how benchmark results are formatted. Values are rounded to two decimals, with commas
 * between groups of whole digits. A summary right-aligns the median, then adds the spread and an
 * optional throughput.
 */
#include "runner/report/benchmark_summary.h"

#include <gtest/gtest.h>

#include <string_view>

namespace harness {
namespace {

struct GroupingRow {
    double value;
    std::string_view expected;
};

TEST(ThousandsGrouped, GroupsWholeDigitsInThreesWithTwoDecimals) {
    // 999.994 rounds down to 999.99 and 0.004 to 0.00; the last row shows at most three commas,
    // leaving 12345 ungrouped.
    constexpr GroupingRow rows[] = {
        {1234567.891, "1,234,567.89"},
        {12.5, "12.50"},
        {0, "0.00"},
        {0.004, "0.00"},
        {999.994, "999.99"},
        {1000, "1,000.00"},
        {1000000, "1,000,000.00"},
        {1002003.5, "1,002,003.50"},
        {1000000007.25, "1,000,000,007.25"},
        {12345678901234.5, "12345,678,901,234.50"},
    };
    for (const GroupingRow& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(thousands_grouped(row.value), row.expected);
    }
}

struct SummaryRow {
    BenchSummary summary;
    std::string_view expected;
};

TEST(BenchmarkSummary, RightAlignsTheMedianAndAddsThroughputWhenSet) {
    // The median is padded to 14 characters, and a wider one such as 1,000,000,007.25 is written
    // in full; "= 250 MB/s" appears only when the third field is nonzero.
    const SummaryRow rows[] = {
        {{1234567.891, 12.5, 0, 0}, "  1,234,567.89 ns/iter (+/- 12.50)"},
        {{12.5, 1000000, 250, 0}, "         12.50 ns/iter (+/- 1,000,000.00) = 250 MB/s"},
        {{1000000007.25, 0, 0, 0}, "1,000,000,007.25 ns/iter (+/- 0.00)"},
    };
    for (const SummaryRow& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(benchmark_summary(row.summary), row.expected);
    }
}

}  // namespace
}  // namespace harness
