// The report of a run or a listing: the writer of the chosen format and, with --logfile, the log
// writer, behind the one interface the run loop drives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "harness/expected.h"
#include "runner/report/report_formatter.h"

namespace harness {

// Hands each event to both writers, one after the other. Which one hears an event first shows
// only when a write fails: the first error ends the event there, so the writer after it never
// hears that event, and the report hands no later event to either writer. The order is fixed: a
// finished case reaches the log before the chosen report, every other event reaches the chosen
// report first.
class CompositeReport final : public ReportFormatter {
public:
    // log is null without a log file.
    CompositeReport(std::unique_ptr<ReportFormatter> chosen, std::unique_ptr<ReportFormatter> log)
        : chosen_(std::move(chosen)), log_(std::move(log)) {}

    void on_discovery_started() override;
    void on_case_discovered(const TestCase& test_case, std::string_view kind_word) override;
    void on_discovery_completed(const DiscoveryCounts& counts) override;
    void on_suite_started(std::size_t count, std::optional<std::uint64_t> seed) override;
    void on_case_started(const TestCase& test_case) override;
    void on_case_timeout(const TestCase& test_case) override;
    void on_case_finished(const CompletedCase& finished) override;
    void on_suite_finished(const RunTally& tally) override;

    // The first error of either writer.
    [[nodiscard]] std::error_code error() const override { return error_; }

private:
    enum class First { Chosen, Log };

    // Calls event with each writer in turn, from the one named first, until one has an error.
    template <typename Event>
    void fan_out(First first, const Event& event);

    std::unique_ptr<ReportFormatter> chosen_;
    std::unique_ptr<ReportFormatter> log_;
    std::error_code error_;
};

// The chosen writer, and beside it the log writer of a new file at log_path when there is one;
// the error when that file cannot be created.
Expected<CompositeReport> make_composite_report(std::unique_ptr<ReportFormatter> chosen,
                                                const std::optional<std::string>& log_path);

}  // namespace harness
