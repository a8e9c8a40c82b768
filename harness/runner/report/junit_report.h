// The JUnit XML report: the declaration when the suite starts, then the collected results as
// one single-line document when it ends, because the root element needs the totals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/report/report_formatter.h"
#include "runner/report/report_writer.h"

namespace harness {

// The class and name attributes of a case's testcase element, by case kind.
struct JunitName {
    std::string class_name;
    std::string name;
};
JunitName junit_name(const TestCase& test_case);

// The class word for unit cases whose name has no "::" path: the top level of the program.
inline constexpr std::string_view junit_top_level_class = "toplevel";

class JunitReport final : public ReportWriter {
public:
    // The output outlives the writer. Only show_output of the settings is read: no colour, and
    // every testcase carries its time (0 without time reporting). Listing never reaches this
    // writer: the pretty writer lists for this format.
    JunitReport(ConsoleOutput& output, const ReportSettings& settings)
        : ReportWriter(output), show_output_(settings.show_output) {}

    // Writes the XML declaration.
    void on_suite_started(std::size_t count, std::optional<std::uint64_t> seed) override;
    // Collects a copy of the result; writes nothing.
    void on_case_finished(const CompletedCase& finished) override;
    // Writes the rest of the document in pieces: the root and testsuite start tags, each
    // testcase, then the end.
    void on_suite_finished(const RunTally& tally) override;

private:
    bool show_output_;
    std::vector<CompletedCase> results_;
};

}  // namespace harness
