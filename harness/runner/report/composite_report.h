// The report of a run or a listing: any number of writers (the chosen format's, the log's with
// --logfile, the JUnit file's) behind the one interface the run loop drives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "harness/expected.h"
#include "runner/report/report_formatter.h"

namespace harness {

// Hands each event to its writers one after the other, in the order they were added, except that
// a finished case reaches the writers added with FinishedCases::First (the log) before the others.
// The order shows only when a write fails: the first error ends the event there, so the writers
// after the failing one never hear that event, and the report hands no later event to any writer.
class CompositeReport final : public ReportFormatter {
public:
    // Where a writer hears a finished case: in its place among the writers, or before every writer
    // that hears it in its place.
    enum class FinishedCases { InPlace, First };

    CompositeReport() = default;

    // Adds a writer after those added so far; a null writer adds nothing.
    void add(std::unique_ptr<ReportFormatter> writer, FinishedCases finished_cases = FinishedCases::InPlace);

    void on_discovery_started() override;
    void on_case_discovered(const TestCase& test_case, std::string_view kind_word) override;
    void on_discovery_completed(const DiscoveryCounts& counts) override;
    void on_suite_started(std::size_t count, std::optional<std::uint64_t> seed) override;
    void on_case_started(const TestCase& test_case) override;
    void on_case_running_long(const TestCase& test_case) override;
    void on_case_finished(const CompletedCase& finished) override;
    void on_suite_finished(const RunTally& tally) override;

    // The first error of any writer, and that writer's message for it.
    [[nodiscard]] std::error_code error() const override { return error_; }
    [[nodiscard]] std::string error_message() const override { return error_message_; }

private:
    // Calls event with each writer of `writers` (owning or not) in turn until one has an error.
    template <typename Writers, typename Event>
    void fan_out(const Writers& writers, const Event& event);

    std::vector<std::unique_ptr<ReportFormatter>> writers_;  // in the order they were added
    std::vector<ReportFormatter*> finished_order_;           // the First writers, then the others
    std::size_t finished_first_ = 0;                         // how many First writers lead finished_order_
    std::error_code error_;
    std::string error_message_;
};

// The chosen writer, and after it the log writer of a new file at log_path when there is one (which
// hears each finished case first); the error when that file cannot be created.
Expected<CompositeReport> make_composite_report(std::unique_ptr<ReportFormatter> chosen,
                                                const std::optional<std::string>& log_path);

}  // namespace harness
