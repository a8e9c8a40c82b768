// The default console report: a header, one line per case with a coloured outcome word, the
// output sections and a summary line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runner/report/report_formatter.h"
#include "runner/report/report_writer.h"

namespace harness {

class PrettyReport final : public ReportWriter {
public:
    // The output outlives the writer.
    PrettyReport(ConsoleOutput& output, const ReportSettings& settings) : ReportWriter(output), settings_(settings) {}

    void on_case_discovered(const TestCase& test_case, std::string_view kind_word) override;
    void on_discovery_completed(const DiscoveryCounts& counts) override;
    void on_suite_started(std::size_t count, std::optional<std::uint64_t> seed) override;
    void on_case_started(const TestCase& test_case) override;
    void on_case_running_long(const TestCase& test_case) override;
    void on_case_finished(const CompletedCase& finished) override;
    void on_suite_finished(const RunTally& tally) override;

private:
    // The outcome words of a result line, after its head.
    void write_outcome(const TestCase& test_case, const CaseOutcome& outcome);

    ReportSettings settings_;
};

}  // namespace harness
