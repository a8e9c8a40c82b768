#include "runner/report/composite_report.h"

#include <array>

#include "runner/report/log_report.h"

namespace harness {

template <typename Event>
void CompositeReport::fan_out(First first, const Event& event) {
    const std::array<ReportFormatter*, 2> writers =
        first == First::Log ? std::array{log_.get(), chosen_.get()} : std::array{chosen_.get(), log_.get()};
    for (ReportFormatter* writer : writers) {
        if (error_ || writer == nullptr) continue;
        event(*writer);
        error_ = writer->error();
    }
}

void CompositeReport::on_discovery_started() {
    fan_out(First::Chosen, [](ReportFormatter& writer) { writer.on_discovery_started(); });
}

void CompositeReport::on_case_discovered(const TestCase& test_case, std::string_view kind_word) {
    fan_out(First::Chosen, [&](ReportFormatter& writer) { writer.on_case_discovered(test_case, kind_word); });
}

void CompositeReport::on_discovery_completed(const DiscoveryCounts& counts) {
    fan_out(First::Chosen, [&](ReportFormatter& writer) { writer.on_discovery_completed(counts); });
}

void CompositeReport::on_suite_started(std::size_t count, std::optional<std::uint64_t> seed) {
    fan_out(First::Chosen, [&](ReportFormatter& writer) { writer.on_suite_started(count, seed); });
}

void CompositeReport::on_case_started(const TestCase& test_case) {
    fan_out(First::Chosen, [&](ReportFormatter& writer) { writer.on_case_started(test_case); });
}

void CompositeReport::on_case_timeout(const TestCase& test_case) {
    fan_out(First::Chosen, [&](ReportFormatter& writer) { writer.on_case_timeout(test_case); });
}

void CompositeReport::on_case_finished(const CompletedCase& finished) {
    fan_out(First::Log, [&](ReportFormatter& writer) { writer.on_case_finished(finished); });
}

void CompositeReport::on_suite_finished(const RunTally& tally) {
    fan_out(First::Chosen, [&](ReportFormatter& writer) { writer.on_suite_finished(tally); });
}

Expected<CompositeReport> make_composite_report(std::unique_ptr<ReportFormatter> chosen,
                                                const std::optional<std::string>& log_path) {
    std::unique_ptr<ReportFormatter> log;
    if (log_path) {
        auto opened = open_log_report(*log_path);
        if (!opened) return opened.error();
        log = std::move(*opened);
    }
    return CompositeReport(std::move(chosen), std::move(log));
}

}  // namespace harness
