// The compact console report: one mark per passed or ignored case, lines of 87 marks closed by
// a progress counter, a line of its own for each failure, then the pretty report's closing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

#include "harness/console/console_output.h"
#include "harness/report/report_formatter.h"

namespace harness {

class TerseReport final : public ReportFormatter {
public:
    // The output outlives the writer.
    TerseReport(ConsoleOutput& output, const ReportSettings& settings)
        : output_(output), settings_(settings) {}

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
    [[nodiscard]] std::error_code write_mark(std::string_view mark, TerminalColour colour);
    [[nodiscard]] std::error_code write_failure_line(const TestCase& test_case);
    [[nodiscard]] std::error_code write_progress_suffix();

    ConsoleOutput& output_;
    ReportSettings settings_;
    std::size_t result_count_ = 0;  // marks and failure lines written
    std::size_t column_count_ = 0;  // marks on the current line
    std::size_t total_ = 0;         // as given to on_suite_started
};

}  // namespace harness
