// The settings of one run, their defaults, and the selection of cases from a registry: RunOptions,
// what the command line chose with the settings read beside it, and RunConfiguration, those
// options with what the settings read when the run starts settle. The run loop builds the configuration once and never changes it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "harness/test_case.h"
#include "runner/case_stack.h"
#include "runner/runner_settings.h"
#include "runner/shard.h"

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

struct RunConfiguration {
    RunOptions options;
    // How many cases run at once: --test-threads, else the worker-count setting, else the
    // processors this process may use (processor_count.h). A listing without --test-threads leaves
    // it at 1 and never reads the setting.
    std::size_t worker_count = 1;
    std::size_t case_stack_size = default_case_stack_size;
    bool backtraces = false;
    std::string backtrace_setting;  // the full name, which the backtrace note names
    // A file to create or touch before the run: a test runner reads it as "sharding understood".
    std::optional<std::filesystem::path> shard_status_file;
    std::optional<PathSetting> premature_exit_file;
    std::optional<PathSetting> junit_file;
};

// The selected cases, in registry order, with their ignore flags adjusted by the ignored mode;
// with a runner's filter, only those that match it too; with a shard, only that shard's share.
std::vector<TestCase> select_cases(std::span<const TestCase> registry, const RunOptions& options);

}  // namespace harness
