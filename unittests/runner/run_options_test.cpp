/*
 * Checks two things: which cases select_cases keeps from a registry of four integration cases
 * under each option, and the default time budgets of TimeLimits. The registry marks pick_spec_auto
 * ignored and golden_list as expected to fail. names renders a selection as one string, and with
 * builds RunOptions from filters, skips and modes. The rows show selection keeps registry order.
 * In the default mode an ignored case stays selected but marked, Include clears its mark, and Only
 * keeps just the ignored ones.
 */
#include "runner/run_options.h"

#include <gtest/gtest.h>

namespace harness {
namespace {

BodyResult passes() { return std::nullopt; }

std::vector<TestCase> registry() {
    std::vector<TestCase> cases;
    for (const char* name : {"fork_no_context", "golden_list", "golden_list_psyches", "pick_spec_auto"}) {
        cases.push_back(integration_test(name, "p", 1, passes));
    }
    cases[3].ignore = true;
    cases[1].expected_failure = {ShouldFail::Yes, {}};
    return cases;
}

struct SelectRow {
    const char* label;
    RunOptions options;
    std::string expected;  // names, ignored ones marked with "!"
};

std::string names(const std::vector<TestCase>& cases) {
    std::string text;
    for (const TestCase& test_case : cases) {
        text += (text.empty() ? "" : " ") + std::string(test_case.name) + (test_case.ignore ? "!" : "");
    }
    return text;
}

RunOptions with(std::vector<std::string> filters, std::vector<std::string> skip = {}, bool exact = false,
                IgnoredMode ignored = IgnoredMode::Skip, bool exclude_should_fail = false) {
    RunOptions options;
    options.filters = std::move(filters);
    options.skip = std::move(skip);
    options.exact = exact;
    options.ignored = ignored;
    options.exclude_should_fail = exclude_should_fail;
    return options;
}

// Filters and skips match by substring unless exact asks for the whole name. An empty filter
// matches everything, and two filters keep a case that matches either one. Excluding must-fail
// cases drops golden_list.
TEST(SelectCases, FiltersSkipsAndIgnoredModesKeepRegistryOrder) {
    const SelectRow rows[] = {
        {"defaults", {}, "fork_no_context golden_list golden_list_psyches pick_spec_auto!"},
        {"substring", with({"list"}), "golden_list golden_list_psyches"},
        {"exact without a full name", with({"list"}, {}, true), ""},
        {"exact", with({"golden_list"}, {}, true), "golden_list"},
        {"empty filter matches all", with({""}), "fork_no_context golden_list golden_list_psyches pick_spec_auto!"},
        {"skip", with({}, {"golden"}), "fork_no_context pick_spec_auto!"},
        {"exact skip", with({}, {"golden_list"}, true), "fork_no_context golden_list_psyches pick_spec_auto!"},
        {"two filters", with({"pick", "fork"}), "fork_no_context pick_spec_auto!"},
        {"include ignored", with({}, {}, false, IgnoredMode::Include),
         "fork_no_context golden_list golden_list_psyches pick_spec_auto"},
        {"only ignored", with({}, {}, false, IgnoredMode::Only), "pick_spec_auto"},
        {"exclude must-fail", with({}, {}, false, IgnoredMode::Skip, true),
         "fork_no_context golden_list_psyches pick_spec_auto!"},
    };
    const std::vector<TestCase> cases = registry();
    for (const SelectRow& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(names(select_cases(cases, row.options)), row.expected);
    }
}

// Each case kind has its own warn and critical thresholds, and Unknown gets the longest: 60 and
// 120 seconds.
TEST(TimeLimits, BudgetsByCaseKind) {
    const TimeLimits limits;
    EXPECT_EQ(limits.budget(CaseKind::Unit).critical, std::chrono::milliseconds(100));
    EXPECT_EQ(limits.budget(CaseKind::Integration).warn, std::chrono::milliseconds(500));
    EXPECT_EQ(limits.budget(CaseKind::Documentation).critical, std::chrono::milliseconds(1000));
    EXPECT_EQ(limits.budget(CaseKind::Unknown).warn, std::chrono::seconds(60));
    EXPECT_EQ(limits.budget(CaseKind::Unknown).critical, std::chrono::seconds(120));
}

}  // namespace
}  // namespace harness
