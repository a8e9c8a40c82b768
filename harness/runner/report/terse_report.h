// The compact console report: one mark per passed or ignored case, lines of 87 marks closed by
// a progress counter, a line of its own for each failure, then the pretty report's closing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runner/report/report_formatter.h"
#include "runner/report/report_writer.h"

namespace harness {

class TerseReport final : public ReportWriter {
public:
    // The output outlives the writer.
    TerseReport(ConsoleOutput& output, const ReportSettings& settings) : ReportWriter(output), settings_(settings) {}

    void on_case_discovered(const TestCase& test_case, std::string_view kind_word) override;
    void on_suite_started(std::size_t count, std::optional<std::uint64_t> seed) override;
    void on_case_started(const TestCase& test_case) override;
    void on_case_running_long(const TestCase& test_case) override;
    void on_case_finished(const CompletedCase& finished) override;
    void on_suite_finished(const RunTally& tally) override;

private:
    void write_mark(std::string_view mark, TerminalColour colour);
    void write_failure_line(const TestCase& test_case);
    void write_progress_suffix();

    ReportSettings settings_;
    std::size_t result_count_ = 0;  // marks and failure lines written
    std::size_t column_count_ = 0;  // marks on the current line
    std::size_t total_ = 0;         // as given to on_suite_started
};

}  // namespace harness
