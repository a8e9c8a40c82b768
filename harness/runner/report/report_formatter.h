// The report writer interface that the run loop drives.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "harness/test_case.h"
#include "runner/outcome.h"
#include "runner/run_options.h"

namespace harness {

struct DiscoveryCounts {
    std::size_t tests = 0;
    std::size_t benchmarks = 0;
    std::size_t ignored = 0;
};

// Fixed when a writer is made.
struct ReportSettings {
    bool multi_worker = false;              // worker count greater than 1
    std::optional<TimeLimits> time_limits;  // case lines carry their time when present
    std::size_t alignment_width = 0;        // longest padded (benchmark) name of the registry
    bool show_output = false;               // outputs of passed cases are reported too
    // How long a case runs before its long-running warning.
    Duration long_running_after = std::chrono::seconds(60);
};

// Every operation runs on the main thread and borrows its arguments for the length of the call;
// a writer reports what happened and never decides whether the run succeeded. An operation
// returns nothing: a writer keeps the first I/O error of its writes, error() gives it, and the run
// loop asks after every operation and ends the run at the first error, calling nothing more.
class ReportFormatter {
public:
    virtual ~ReportFormatter() = default;

    // List mode, before the first entry.
    virtual void on_discovery_started() = 0;
    // List mode, once per selected entry in selection order; kind_word is "test" or "benchmark".
    virtual void on_case_discovered(const TestCase& test_case, std::string_view kind_word) = 0;
    // List mode, after the last entry.
    virtual void on_discovery_completed(const DiscoveryCounts& counts) = 0;
    // Run mode, once before any case starts; seed only when the run is shuffled.
    virtual void on_suite_started(std::size_t count, std::optional<std::uint64_t> seed) = 0;
    // Run mode, just before a case is handed over (also for cases that will be ignored).
    virtual void on_case_started(const TestCase& test_case) = 0;
    // Run mode with several workers, at most once per case still running after long_running_after:
    // the case's long-running warning.
    virtual void on_case_running_long(const TestCase& test_case) = 0;
    // Run mode, when the main thread takes a result, before the tally counts it: the case, its
    // outcome, its reported time (present only with time limits), its captured output, its
    // measured time and the texts of its failure.
    virtual void on_case_finished(const CompletedCase& finished) = 0;
    // Run mode, once at the end.
    virtual void on_suite_finished(const RunTally& tally) = 0;

    // The first I/O error of the operations so far, or none.
    [[nodiscard]] virtual std::error_code error() const = 0;
    // The text after "error: " for error(), when the writer words it itself (a file of its own
    // names the file and the setting that asked for it); empty when the run loop words it as a
    // failed write of the report.
    [[nodiscard]] virtual std::string error_message() const = 0;
};

}  // namespace harness
