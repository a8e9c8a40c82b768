// The composite report: the order in which its two writers hear each event, and what happens after
// either of them fails.
#include "runner/report/composite_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "report_script.h"
#include "unittests/runner/recording_formatter.h"

namespace report_test {
namespace {

using namespace harness;
using harness::testing::Recording;
using harness::testing::RecordingFormatter;

// Both writers of a composite report record what they hear, in one list, as "report: {event}"
// and "log: {event}".
class TwoWriters {
public:
    TwoWriters() {
        chosen_.on_event = [this](const std::string& event) { heard.push_back("report: " + event); };
        log_.on_event = [this](const std::string& event) { heard.push_back("log: " + event); };
    }
    TwoWriters(const TwoWriters&) = delete;
    TwoWriters& operator=(const TwoWriters&) = delete;

    // The chosen writer fails from its operation named fail_on (none when empty) on.
    void fail_chosen(std::string operation, std::error_code error) {
        chosen_.fail_on = std::move(operation);
        chosen_.fail_with = error;
    }
    void fail_log(std::string operation, std::error_code error) {
        log_.fail_on = std::move(operation);
        log_.fail_with = error;
    }

    CompositeReport report(bool with_log) {
        return CompositeReport(std::make_unique<RecordingFormatter>(chosen_),
                               with_log ? std::make_unique<RecordingFormatter>(log_) : nullptr);
    }

    std::vector<std::string> heard;

private:
    Recording chosen_;
    Recording log_;
};

// Every operation once, in the order the run loop calls them, whatever the report's error says.
void every_operation(ReportFormatter& report) {
    const TestCase a = suite_case("a");
    report.on_discovery_started();
    report.on_case_discovered(a, "test");
    report.on_discovery_completed({});
    report.on_suite_started(1, std::nullopt);
    report.on_case_started(a);
    report.on_case_timeout(a);
    report.on_case_finished({0, a, CaseOutcome::ok(), std::nullopt, {}, {}, std::nullopt});
    report.on_suite_finished({});
}

TEST(CompositeReport, AFinishedCaseReachesTheLogFirstAndEveryOtherEventTheChosenReport) {
    TwoWriters writers;
    CompositeReport report = writers.report(true);
    every_operation(report);
    EXPECT_FALSE(report.error());
    const std::vector<std::string> expected = {"report: discovery",
                                               "log: discovery",
                                               "report: discovered a test",
                                               "log: discovered a test",
                                               "report: completed",
                                               "log: completed",
                                               "report: suite 1",
                                               "log: suite 1",
                                               "report: started a",
                                               "log: started a",
                                               "report: timeout a",
                                               "log: timeout a",
                                               "log: finished a ok",
                                               "report: finished a ok",
                                               "report: end",
                                               "log: end"};
    EXPECT_EQ(writers.heard, expected);
}

TEST(CompositeReport, WithoutALogTheChosenReportHearsEverything) {
    TwoWriters writers;
    CompositeReport report = writers.report(false);
    every_operation(report);
    EXPECT_FALSE(report.error());
    const std::vector<std::string> expected = {
        "report: discovery", "report: discovered a test", "report: completed",     "report: suite 1",
        "report: started a", "report: timeout a",         "report: finished a ok", "report: end"};
    EXPECT_EQ(writers.heard, expected);
}

// The first error ends its event: the writer after the failing one does not hear it, and no
// writer hears any later event. The report's error is the failing writer's.
TEST(CompositeReport, TheFirstErrorEndsItsEventAndEveryLaterOne) {
    const std::error_code chosen_error = std::make_error_code(std::errc::broken_pipe);
    const std::error_code log_error = std::make_error_code(std::errc::no_space_on_device);
    struct Row {
        std::string_view failing;  // "report" or "log"
        std::string_view operation;
        std::vector<std::string> heard;
    };
    const Row rows[] = {
        {"report", "discovered", {"report: discovery", "log: discovery", "report: discovered a test"}},
        {"log",
         "discovered",
         {"report: discovery", "log: discovery", "report: discovered a test", "log: discovered a test"}},
        {"log",
         "completed",
         {"report: discovery", "log: discovery", "report: discovered a test", "log: discovered a test",
          "report: completed", "log: completed"}},
        {"report",
         "finished",
         {"report: discovery", "log: discovery", "report: discovered a test", "log: discovered a test",
          "report: completed", "log: completed", "report: suite 1", "log: suite 1", "report: started a",
          "log: started a", "report: timeout a", "log: timeout a", "log: finished a ok", "report: finished a ok"}},
        {"log",
         "finished",
         {"report: discovery", "log: discovery", "report: discovered a test", "log: discovered a test",
          "report: completed", "log: completed", "report: suite 1", "log: suite 1", "report: started a",
          "log: started a", "report: timeout a", "log: timeout a", "log: finished a ok"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.failing) + " fails on " + std::string(row.operation));
        TwoWriters writers;
        if (row.failing == "report") {
            writers.fail_chosen(std::string(row.operation), chosen_error);
        } else {
            writers.fail_log(std::string(row.operation), log_error);
        }
        CompositeReport report = writers.report(true);
        every_operation(report);
        EXPECT_EQ(report.error(), row.failing == "report" ? chosen_error : log_error);
        EXPECT_EQ(writers.heard, row.heard);
    }
}

}  // namespace
}  // namespace report_test
