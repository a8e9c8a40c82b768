// The settings of one run, their defaults, and the selection of cases from a registry.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "harness/shard.h"
#include "harness/test_case.h"

namespace harness {

enum class IgnoredMode { Skip, Include, Only };
enum class ColorMode { Auto, Always, Never };
enum class ReportFormat { Pretty, Terse, Json, Junit };

using Duration = std::chrono::nanoseconds;

struct TimeBudget {
    Duration warn;
    Duration critical;
};

// Present only when --report-time or --ensure-time is on.
struct TimeLimits {
    bool fail_on_excess = false;  // --ensure-time
    TimeBudget unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
    TimeBudget integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
    TimeBudget documentation{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};

    // The pair for a case kind; the unknown kind has a fixed 60 s / 120 s.
    TimeBudget budget(CaseKind kind) const;
};

struct RunOptions {
    bool list = false;
    std::vector<std::string> filters;
    bool exact = false;
    std::vector<std::string> skip;
    IgnoredMode ignored = IgnoredMode::Skip;
    bool exclude_should_fail = false;
    bool run_cases = true;
    bool run_benchmarks = false;
    bool force_run_in_process = false;
    bool fail_fast = false;
    std::optional<std::string> log_file;
    bool capture_off = false;
    std::optional<std::size_t> worker_count;
    ColorMode color = ColorMode::Auto;
    ReportFormat format = ReportFormat::Pretty;
    bool show_output = false;
    bool shuffle = false;
    std::optional<std::uint64_t> shuffle_seed;
    std::optional<TimeLimits> time_limits;
    std::optional<Shard> shard;  // from the shard settings; none: every selected case
    // A test runner's filter (TESTBRIDGE_TEST_ONLY): matched like a filter argument, and a case
    // must match it as well as the command line's filters.
    std::optional<std::string> runner_filter;
};

// The selected cases, in registry order, with their ignore flags adjusted by the ignored mode;
// with a runner's filter, only those that match it too; with a shard, only that shard's share.
std::vector<TestCase> select_cases(std::span<const TestCase> registry, const RunOptions& options);

}  // namespace harness
