/*
 * Keeps the owned writers in the order they were added, plus a second, non-owning list for
 * finished cases in which the writers added as First come ahead of the rest. Every event except a
 * finished case walks the owning list, and a finished case walks the second list. Both walks go
 * through fan_out, which stops at the first writer that reports an error and keeps that error, so
 * no later event reaches any writer. make_composite_report builds the usual pair: the chosen
 * writer, then an optional log writer that hears finished cases first.
 */
#include "runner/report/composite_report.h"

#include "runner/report/log_report.h"

namespace harness {

void CompositeReport::add(std::unique_ptr<ReportFormatter> writer, FinishedCases finished_cases) {
    if (writer == nullptr) return;
    ReportFormatter* added = writer.get();
    writers_.push_back(std::move(writer));
    if (finished_cases == FinishedCases::First) {
        // Inserting at finished_first_ keeps First writers in the order they were added: with
        // First writers A then B and an InPlace writer C, finished_order_ becomes A, B, C whatever
        // order they were added in.
        finished_order_.insert(finished_order_.begin() + static_cast<std::ptrdiff_t>(finished_first_), added);
        ++finished_first_;
    } else {
        finished_order_.push_back(added);
    }
}

template <typename Writers, typename Event>
void CompositeReport::fan_out(const Writers& writers, const Event& event) {
    for (const auto& writer : writers) {
        // Checked before each call, so once any writer has failed, neither this event nor any
        // later one reaches another writer.
        if (error_) return;
        event(*writer);
        // Set after every call; it can only become non-empty here, since the loop has already
        // returned on any earlier error.
        error_ = writer->error();
        if (error_) error_message_ = writer->error_message();
    }
}

void CompositeReport::on_discovery_started() {
    fan_out(writers_, [](ReportFormatter& writer) { writer.on_discovery_started(); });
}

void CompositeReport::on_case_discovered(const TestCase& test_case, std::string_view kind_word) {
    fan_out(writers_, [&](ReportFormatter& writer) { writer.on_case_discovered(test_case, kind_word); });
}

void CompositeReport::on_discovery_completed(const DiscoveryCounts& counts) {
    fan_out(writers_, [&](ReportFormatter& writer) { writer.on_discovery_completed(counts); });
}

void CompositeReport::on_suite_started(std::size_t count, std::optional<std::uint64_t> seed) {
    fan_out(writers_, [&](ReportFormatter& writer) { writer.on_suite_started(count, seed); });
}

void CompositeReport::on_case_started(const TestCase& test_case) {
    fan_out(writers_, [&](ReportFormatter& writer) { writer.on_case_started(test_case); });
}

void CompositeReport::on_case_running_long(const TestCase& test_case) {
    fan_out(writers_, [&](ReportFormatter& writer) { writer.on_case_running_long(test_case); });
}

void CompositeReport::on_case_finished(const CompletedCase& finished) {
    fan_out(finished_order_, [&](ReportFormatter& writer) { writer.on_case_finished(finished); });
}

void CompositeReport::on_suite_finished(const RunTally& tally) {
    fan_out(writers_, [&](ReportFormatter& writer) { writer.on_suite_finished(tally); });
}

Expected<CompositeReport> make_composite_report(std::unique_ptr<ReportFormatter> chosen,
                                                const std::optional<std::string>& log_path) {
    CompositeReport report;
    report.add(std::move(chosen));
    if (log_path) {
        auto opened = open_log_report(*log_path);
        // The log file could not be created; the chosen writer is dropped with the local report
        // and only the error is returned.
        if (!opened) return opened.error();
        report.add(std::move(*opened), CompositeReport::FinishedCases::First);
    }
    return report;
}

}  // namespace harness
