/*
 * Maps a case kind to its warning and critical durations, and picks a run's cases from the
 * registry: command-line filters, the runner's filter, skips and the ignored mode decide each case
 * in registry order, then the shard keeps its share.
 */
#include "runner/run_options.h"

#include <algorithm>

#include "runner/shard.h"

namespace harness {

TimeBudget TimeLimits::budget(CaseKind kind) const {
    switch (kind) {
        case CaseKind::Unit: return unit;
        case CaseKind::Integration: return integration;
        case CaseKind::Documentation: return documentation;
        case CaseKind::Unknown: break;
    }
    // Reached for CaseKind::Unknown and for any value outside the enum.
    return {std::chrono::seconds(60), std::chrono::seconds(120)};
}

std::vector<TestCase> select_cases(std::span<const TestCase> registry, const RunOptions& options) {
    const auto matches = [&](const TestCase& test_case, const std::string& text) {
        return options.exact ? test_case.name == text : test_case.name.find(text) != std::string_view::npos;
    };
    const auto matches_any = [&](const TestCase& test_case, const std::vector<std::string>& texts) {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& text) { return matches(test_case, text); });
    };

    std::vector<TestCase> selected;
    for (const TestCase& test_case : registry) {
        // Filters are alternatives: one match keeps a case, and an empty list keeps every case.
        if (!options.filters.empty() && !matches_any(test_case, options.filters)) continue;
        if (options.runner_filter && !matches(test_case, *options.runner_filter)) continue;
        if (matches_any(test_case, options.skip)) continue;
        if (options.exclude_should_fail && test_case.expected_failure.mode != ShouldFail::No) continue;
        if (options.ignored == IgnoredMode::Only && !test_case.ignore) continue;
        TestCase copy = test_case;
        // Include and Only clear the flag so that the selected ignored cases run; Skip leaves it
        // for the run to honour.
        if (options.ignored != IgnoredMode::Skip) copy.ignore = false;
        selected.push_back(copy);
    }
    // Sharding comes after selection, so the processes split the same selected list.
    if (options.shard) keep_shard(selected, *options.shard);
    return selected;
}

}  // namespace harness
