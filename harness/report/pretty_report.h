// The default console report: a header, one line per case with a coloured outcome word, the
// output sections and a summary line. Also the pieces of it that the terse report shares.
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
    [[nodiscard]] std::error_code on_case_started(const TestCase& test_case) override;
    [[nodiscard]] std::error_code on_case_timeout(const TestCase& test_case) override;
    [[nodiscard]] std::error_code on_case_finished(const TestCase& test_case,
                                                   const CaseOutcome& outcome,
                                                   std::optional<Duration> exec_time,
                                                   std::string_view output,
                                                   const RunTally& tally) override;
    [[nodiscard]] Expected<bool> on_suite_finished(const RunTally& tally) override;

private:
    ConsoleOutput& output_;
    ReportSettings settings_;
};

// Pieces shared by the pretty and terse reports. Each writes through put_plain / put_coloured
// and returns the first I/O error, writing nothing more after it.
namespace console_report {

// Seconds with three decimals and "s": 0.012s.
std::string case_time_text(Duration duration);
// Seconds with two decimals and "s": 3.21s.
std::string suite_time_text(Duration duration);
// Whole seconds plus nanoseconds / 10^9.
double seconds(Duration duration);

// "\nrunning {n} test(s)[ (shuffle seed: {s})]\n".
[[nodiscard]] std::error_code write_run_header(ConsoleOutput& output, std::size_t count,
                                               std::optional<std::uint64_t> seed);
// "test {name} ... " or "test {name} - {annotation} ... ", the name padded to alignment_width
// for entries whose names are padded.
[[nodiscard]] std::error_code write_case_head(ConsoleOutput& output, const TestCase& test_case,
                                              std::size_t alignment_width);
// "test {name} has been running for over 60 seconds\n".
[[nodiscard]] std::error_code write_long_running_warning(ConsoleOutput& output,
                                                         const TestCase& test_case);
// The header, the "---- {name} stdout ----" blocks in list order, the header again and the
// names sorted by bytes.
[[nodiscard]] std::error_code write_output_section(ConsoleOutput& output, std::string_view label,
                                                   const std::vector<CaseOutput>& entries);
// "\ntest result: ok|FAILED. {counts}[; finished in {time}]\n\n".
[[nodiscard]] std::error_code write_summary(ConsoleOutput& output, bool use_colour,
                                            const RunTally& tally);
// "{name}: {kind}\n".
[[nodiscard]] std::error_code write_listing_line(ConsoleOutput& output, const TestCase& test_case,
                                                 std::string_view kind_word);

}  // namespace console_report

}  // namespace harness
