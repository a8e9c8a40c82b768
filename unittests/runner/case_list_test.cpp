// Cases made at run time from rows of data: each case runs with its own row, carries the name,
// position and marks it was given, and stays valid while more cases are added.
#include "harness/case_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/checks.h"
#include "runner/case_runner.h"

namespace {

using harness::CaseDescription;
using harness::CaseList;
using harness::OutcomeKind;

harness::CompletedCase run(const harness::TestCase& test_case) {
    harness::RunOptions options;
    return harness::execute_case(0, test_case, options, false);
}

CaseDescription named(std::string name) {
    CaseDescription description;
    description.name = std::move(name);
    description.source_path = "cases/" + description.name + ".txt";
    description.line = 1;
    description.column = 1;
    return description;
}

struct Row {
    std::string name;
    int left;
    int right;
    int sum;
};

TEST(CaseList, EachCaseRunsWithItsOwnRow) {
    const std::vector<Row> rows = {{"adds", 2, 3, 5}, {"adds_negative", -2, -3, -5}, {"wrong_sum", 1, 1, 3}};
    CaseList list;
    for (const Row& row : rows) {
        list.add(named(row.name), [row] { harness::check_eq(row.left + row.right, row.sum, "the sum"); });
    }
    ASSERT_EQ(list.cases().size(), rows.size());
    const OutcomeKind expected[] = {OutcomeKind::Ok, OutcomeKind::Ok, OutcomeKind::Failed};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(list.cases()[i].name, rows[i].name);
        const harness::CompletedCase done = run(list.cases()[i]);
        EXPECT_EQ(done.outcome.kind, expected[i]);
    }
    // The failure names the row's values and the case.
    const harness::CompletedCase failed = run(list.cases()[2]);
    ASSERT_TRUE(failed.failure.has_value());
    EXPECT_NE(failed.output.find("wrong_sum"), std::string::npos) << failed.output;
    EXPECT_NE(failed.output.find("3"), std::string::npos) << failed.output;
}

TEST(CaseList, BodyResultTextFailsTheCaseAtItsPosition) {
    CaseList list;
    list.add(named("says_why"), []() -> harness::BodyResult { return "the file was empty"; });
    list.add(named("passes"), []() -> harness::BodyResult { return std::nullopt; });
    const harness::CompletedCase failed = run(list.cases()[0]);
    EXPECT_EQ(failed.outcome.kind, OutcomeKind::Failed);
    EXPECT_NE(failed.output.find("cases/says_why.txt:1:1"), std::string::npos) << failed.output;
    EXPECT_NE(failed.output.find("the file was empty"), std::string::npos) << failed.output;
    EXPECT_EQ(run(list.cases()[1]).outcome.kind, OutcomeKind::Ok);
}

// A failed check of a case made from data is reported at the case's row, not at the check in the
// suite's code; a check that names a place in the case's own file (golden_cli's transcript line)
// keeps it. A case of a fixed registry keeps its check's position (golden_live's reports).
TEST(CaseList, AFailedCheckPointsAtTheRowOfData) {
    CaseList list;
    CaseDescription row = named("row_7");
    row.source_path = "data/expr.table";
    row.line = 7;
    row.column = 31;
    list.add(row, [] { harness::check_eq(1, 2, "the sum"); });
    CaseDescription own_place = named("transcript");
    list.add(own_place, [path = own_place.source_path] {
        harness::fail("at line 4", harness::SourceLocation(path.c_str(), 4, 3, ""));
    });
    const harness::CompletedCase at_row = run(list.cases()[0]);
    EXPECT_NE(at_row.output.find("panicked at data/expr.table:7:31:\n"), std::string::npos) << at_row.output;
    EXPECT_EQ(at_row.output.find("case_list_test.cpp"), std::string::npos) << at_row.output;
    const harness::CompletedCase at_own = run(list.cases()[1]);
    // A check's own place is written with the platform's separator, as every check's is.
    const std::string own_path = std::filesystem::path("cases/transcript.txt").make_preferred().string();
    EXPECT_NE(at_own.output.find("panicked at " + own_path + ":4:3:\n"), std::string::npos) << at_own.output;

    const harness::TestCase fixed =
        harness::integration_test("fixed", "tests/suite.cpp", 10, []() -> harness::BodyResult {
            harness::check_eq(1, 2, "the sum");
            return std::nullopt;
        });
    const harness::CompletedCase at_check = run(fixed);
    EXPECT_NE(at_check.output.find("case_list_test.cpp:"), std::string::npos) << at_check.output;
}

TEST(CaseList, CarriesPositionAndMarks) {
    CaseDescription description = named("marked");
    description.line = 7;
    description.column = 3;
    description.ignore = true;
    description.ignore_message = "not on this system";
    description.should_fail = harness::ShouldFail::YesWithText;
    description.should_fail_text = "broken";
    CaseList list;
    list.add(std::move(description), [] { harness::check(false, "broken on purpose"); });
    const harness::TestCase& entry = list.cases()[0];
    EXPECT_EQ(entry.source_path, "cases/marked.txt");
    EXPECT_EQ(entry.start_line, 7u);
    EXPECT_EQ(entry.start_col, 3u);
    EXPECT_EQ(entry.end_col, 3u + 6u);
    EXPECT_TRUE(entry.ignore);
    ASSERT_TRUE(entry.ignore_message.has_value());
    EXPECT_EQ(*entry.ignore_message, "not on this system");
    EXPECT_EQ(entry.kind, harness::CaseKind::Integration);
    EXPECT_FALSE(entry.is_benchmark());
    // The expected failure holds its text, so the failing body makes a passing case.
    EXPECT_EQ(run(entry).outcome.kind, OutcomeKind::Ok);
}

TEST(CaseList, EarlierCasesStayValidWhileMoreAreAdded) {
    CaseList list;
    std::vector<int> seen;
    for (int i = 0; i < 1000; ++i) {
        list.add(named("case_" + std::to_string(i)), [i, &seen] { seen.push_back(i); });
    }
    for (const harness::TestCase& entry : list.cases()) EXPECT_EQ(run(entry).outcome.kind, OutcomeKind::Ok);
    ASSERT_EQ(seen.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(list.cases()[0].name, "case_0");
    EXPECT_EQ(list.cases()[999].name, "case_999");
}

}  // namespace
