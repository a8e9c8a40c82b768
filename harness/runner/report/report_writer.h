// The base of the report writers: every operation writes nothing until a writer overrides it,
// and the writer's error is the first error of its output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "runner/console/console_output.h"
#include "runner/report/report_formatter.h"
#include "runner/report/report_output.h"

namespace harness {

class ReportWriter : public ReportFormatter {
public:
    void on_discovery_started() override {}
    void on_case_discovered(const TestCase&, std::string_view) override {}
    void on_discovery_completed(const DiscoveryCounts&) override {}
    void on_suite_started(std::size_t, std::optional<std::uint64_t>) override {}
    void on_case_started(const TestCase&) override {}
    void on_case_running_long(const TestCase&) override {}
    void on_case_finished(const CompletedCase&) override {}
    void on_suite_finished(const RunTally&) override {}

    [[nodiscard]] std::error_code error() const final { return output_.error(); }
    [[nodiscard]] std::string error_message() const final { return {}; }

protected:
    // The console outlives the writer.
    explicit ReportWriter(ConsoleOutput& console) : output_(console) {}

    ReportOutput& output() { return output_; }

private:
    ReportOutput output_;
};

}  // namespace harness
