// The machine-readable event report: one line of JSON per report event, its members in a fixed
// order (key order and spacing are part of the format), each line handed to the output in one
// write and never flushed here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runner/report/report_formatter.h"
#include "runner/report/report_writer.h"

namespace harness {

class JsonReport final : public ReportWriter {
public:
    // The output outlives the writer. Only show_output of the settings is read: the JSON report
    // never uses colour.
    JsonReport(ConsoleOutput& output, const ReportSettings& settings)
        : ReportWriter(output), show_output_(settings.show_output) {}

    void on_discovery_started() override;
    void on_case_discovered(const TestCase& test_case, std::string_view kind_word) override;
    void on_discovery_completed(const DiscoveryCounts& counts) override;
    void on_suite_started(std::size_t count, std::optional<std::uint64_t> seed) override;
    void on_case_started(const TestCase& test_case) override;
    void on_case_running_long(const TestCase& test_case) override;
    void on_case_finished(const CompletedCase& finished) override;
    void on_suite_finished(const RunTally& tally) override;

private:
    bool show_output_;
};

}  // namespace harness
