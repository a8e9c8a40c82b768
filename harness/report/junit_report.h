// The JUnit XML report: the declaration when the suite starts, then the collected results as
// one single-line document when it ends, because the root element needs the totals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "harness/console/console_output.h"
#include "harness/report/report_formatter.h"

namespace harness {

// The class and name attributes of a case's testcase element, by case kind.
struct JunitName {
    std::string class_name;
    std::string name;
};
JunitName junit_name(const TestCase& test_case);

// The class word for unit cases whose name has no "::" path: the top level of the program.
inline constexpr std::string_view junit_top_level_class = "toplevel";

class JunitReport final : public ReportFormatter {
public:
    // The output outlives the writer. Only show_output of the settings is read: no colour, and
    // every testcase carries its time (0 without time reporting).
    JunitReport(ConsoleOutput& output, const ReportSettings& settings)
        : output_(output), show_output_(settings.show_output) {}

    // Listing never reaches this writer (the pretty writer lists for this format); these write
    // nothing.
    [[nodiscard]] std::error_code on_discovery_started() override;
    [[nodiscard]] std::error_code on_case_discovered(const TestCase& test_case,
                                                     std::string_view kind_word) override;
    [[nodiscard]] std::error_code on_discovery_completed(const DiscoveryCounts& counts) override;

    [[nodiscard]] std::error_code on_suite_started(std::size_t count,
                                                   std::optional<std::uint64_t> seed) override;
    [[nodiscard]] std::error_code on_case_started(const TestCase& test_case) override;
    [[nodiscard]] std::error_code on_case_timeout(const TestCase& test_case) override;
    // Collects the result (a copy of the output); writes nothing.
    [[nodiscard]] std::error_code on_case_finished(const TestCase& test_case,
                                                   const CaseOutcome& outcome,
                                                   std::optional<Duration> exec_time,
                                                   std::string_view output,
                                                   const RunTally& tally) override;
    [[nodiscard]] std::error_code on_suite_finished(const RunTally& tally) override;

private:
    struct Collected {
        TestCase test_case;
        CaseOutcome outcome;
        Duration exec_time;
        std::string output;
    };

    ConsoleOutput& output_;
    bool show_output_;
    std::vector<Collected> results_;
};

}  // namespace harness
