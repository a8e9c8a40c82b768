// The default console report: a header, one line per case with a coloured outcome word, the
// output sections and a summary line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "harness/console/console_output.h"
#include "harness/outcome.h"
#include "harness/report/report_formatter.h"

namespace harness {

// The report writer for the pretty format. It answers every event by writing to the shared output
// and returns the first write error to the caller.
class PrettyReport final : public ReportFormatter {
public:
    // The output outlives the writer.
    PrettyReport(ConsoleOutput& output, const ReportSettings& settings)
        : output_(output), settings_(settings) {}

    [[nodiscard]] std::error_code on_discovery_started() override;
    [[nodiscard]] std::error_code on_case_discovered(const TestCase& test_case,
                                                     std::string_view kind_word) override;
    [[nodiscard]] std::error_code on_discovery_completed(const DiscoveryCounts& counts) override;
    [[nodiscard]] std::error_code on_suite_started(std::size_t count,
                                                   std::optional<std::uint64_t> seed) override;
    // Writes the head only in single-worker runs; in multi-worker runs the head is written when
    // the case finishes.
    [[nodiscard]] std::error_code on_case_started(const TestCase& test_case) override;
    [[nodiscard]] std::error_code on_case_timeout(const TestCase& test_case) override;
    // exec_time is present only when times are measured. This writer does not use output or tally.
    [[nodiscard]] std::error_code on_case_finished(const TestCase& test_case,
                                                   const CaseOutcome& outcome,
                                                   std::optional<Duration> exec_time,
                                                   std::string_view output,
                                                   const RunTally& tally) override;
    [[nodiscard]] std::error_code on_suite_finished(const RunTally& tally) override;

private:
    ConsoleOutput& output_;
    // A copy taken at construction, so later changes to the caller's settings are not seen.
    ReportSettings settings_;
};


}  // namespace harness
