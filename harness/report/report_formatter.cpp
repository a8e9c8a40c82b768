// Placeholder until the report writers exist: a writer that writes nothing.
#include "harness/report/report_formatter.h"

namespace harness {
namespace {
// Answers every event with success and writes nothing.
class SilentReport final : public ReportFormatter {
public:
    std::error_code on_discovery_started() override { return {}; }
    std::error_code on_case_discovered(const TestCase&, std::string_view) override { return {}; }
    std::error_code on_discovery_completed(const DiscoveryCounts&) override { return {}; }
    std::error_code on_suite_started(std::size_t, std::optional<std::uint64_t>) override { return {}; }
    std::error_code on_case_started(const TestCase&) override { return {}; }
    std::error_code on_case_timeout(const TestCase&) override { return {}; }
    std::error_code on_case_finished(const TestCase&, const CaseOutcome&, std::optional<Duration>,
                                     std::string_view, const RunTally&) override {
        return {};
    }
    // Success is just whether no case failed: a tally with failed == 2 gives false.
    Expected<bool> on_suite_finished(const RunTally& tally) override { return tally.failed == 0; }
};
}  // namespace

// Ignores the format, output and settings it is given, and returns a new SilentReport on each
// call.
std::unique_ptr<ReportFormatter> make_report_formatter(ReportFormat, ConsoleOutput&,
                                                       const ReportSettings&) {
    return std::make_unique<SilentReport>();
}

}  // namespace harness
