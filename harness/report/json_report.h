// The machine-readable event report: one line of JSON per report event, built from fixed
// templates (key order and spacing are part of the format), each handed to the output in one
// write and never flushed here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "harness/console/console_output.h"
#include "harness/report/report_formatter.h"

namespace harness {

class JsonReport final : public ReportFormatter {
public:
    // The output outlives the writer. Only show_output of the settings is read: the JSON report
    // never uses colour.
    JsonReport(ConsoleOutput& output, const ReportSettings& settings)
        : output_(output), show_output_(settings.show_output) {}

    [[nodiscard]] std::error_code on_discovery_started() override;
    [[nodiscard]] std::error_code on_case_discovered(const TestCase& test_case,
                                                     std::string_view kind_word) override;
    [[nodiscard]] std::error_code on_discovery_completed(const DiscoveryCounts& counts) override;
    [[nodiscard]] std::error_code on_suite_started(std::size_t count,
                                                   std::optional<std::uint64_t> seed) override;
    [[nodiscard]] std::error_code on_case_started(const TestCase& test_case) override;
    [[nodiscard]] std::error_code on_case_timeout(const TestCase& test_case) override;
    [[nodiscard]] std::error_code on_case_finished(const TestCase& test_case,
                                                   const CaseOutcome& outcome,
                                                   std::optional<Duration> exec_time,
                                                   std::string_view output,
                                                   const RunTally& tally) override;
    [[nodiscard]] std::error_code on_suite_finished(const RunTally& tally) override;

private:
    // Appends the line break and writes the line at once.
    [[nodiscard]] std::error_code write_line(std::string line);

    ConsoleOutput& output_;
    bool show_output_;
};

}  // namespace harness
