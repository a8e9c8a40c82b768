// The base of the writers that write only once the whole run is known: the JUnit documents, whose
// root element carries the run's totals before its first case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "runner/report/report_formatter.h"

namespace harness {

// Keeps a copy of every finished case of a run, in the order the results arrived, and hands them
// over together when the run ends. Listing and the events between start and end write nothing.
class CumulativeReport : public ReportFormatter {
public:
    void on_discovery_started() final {}
    void on_case_discovered(const TestCase&, std::string_view) final {}
    void on_discovery_completed(const DiscoveryCounts&) final {}
    void on_suite_started(std::size_t count, std::optional<std::uint64_t> seed) final {
        cases_.clear();
        on_run_started(count, seed);
    }
    void on_case_started(const TestCase&) final {}
    void on_case_running_long(const TestCase&) final {}
    void on_case_finished(const CompletedCase& finished) final { cases_.push_back(finished); }
    void on_suite_finished(const RunTally& tally) final {
        on_run_ended(tally, cases_);
        cases_.clear();
    }

protected:
    // Once before any case, as on_suite_started.
    virtual void on_run_started(std::size_t count, std::optional<std::uint64_t> seed) = 0;
    // Once at the end, with every case that finished; `cases` lives for the call.
    virtual void on_run_ended(const RunTally& tally, std::span<const CompletedCase> cases) = 0;

private:
    std::vector<CompletedCase> cases_;
};

}  // namespace harness
