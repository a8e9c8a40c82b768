// The composite report: the order in which its writers hear each event, and what happens after
// one of them fails.
#include "runner/report/composite_report.h"

#include <gtest/gtest.h>

#include <map>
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

// The writers of a composite report record what they hear, in one list, as "{writer}: {event}".
class Writers {
public:
    Writers() = default;
    Writers(const Writers&) = delete;
    Writers& operator=(const Writers&) = delete;

    // A writer named `name`, added to `report` after those added so far.
    void add(CompositeReport& report, const std::string& name,
             CompositeReport::FinishedCases finished_cases = CompositeReport::FinishedCases::InPlace) {
        Recording& recording = recordings_[name];
        recording.on_event = [this, name](const std::string& event) { heard.push_back(name + ": " + event); };
        report.add(std::make_unique<RecordingFormatter>(recording), finished_cases);
    }

    // The writer named `name` fails from its operation named `operation` on.
    void fail(const std::string& name, std::string operation, std::error_code error) {
        recordings_[name].fail_on = std::move(operation);
        recordings_[name].fail_with = error;
    }

    // The chosen report and, when with_log, the log after it, as the run loop adds them.
    CompositeReport report(bool with_log) {
        CompositeReport made;
        add(made, "report");
        if (with_log) add(made, "log", CompositeReport::FinishedCases::First);
        return made;
    }

    // The message that the writer named `name` gives with its error.
    void message(const std::string& name, std::string text) { recordings_[name].fail_message = std::move(text); }

    std::vector<std::string> heard;

private:
    std::map<std::string, Recording> recordings_;  // a map keeps each recording in place
};

// Every operation once, in the order the run loop calls them, whatever the report's error says.
void every_operation(ReportFormatter& report) {
    const TestCase a = suite_case("a");
    report.on_discovery_started();
    report.on_case_discovered(a, "test");
    report.on_discovery_completed({});
    report.on_suite_started(1, std::nullopt);
    report.on_case_started(a);
    report.on_case_running_long(a);
    report.on_case_finished({0, a, CaseOutcome::ok(), std::nullopt, {}, {}, std::nullopt});
    report.on_suite_finished({});
}

TEST(CompositeReport, AFinishedCaseReachesTheLogFirstAndEveryOtherEventTheChosenReport) {
    Writers writers;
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
                                               "report: running-long a",
                                               "log: running-long a",
                                               "log: finished a ok",
                                               "report: finished a ok",
                                               "report: end",
                                               "log: end"};
    EXPECT_EQ(writers.heard, expected);
}

TEST(CompositeReport, WithoutALogTheChosenReportHearsEverything) {
    Writers writers;
    CompositeReport report = writers.report(false);
    every_operation(report);
    EXPECT_FALSE(report.error());
    const std::vector<std::string> expected = {
        "report: discovery", "report: discovered a test", "report: completed",     "report: suite 1",
        "report: started a", "report: running-long a",    "report: finished a ok", "report: end"};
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
          "log: started a", "report: running-long a", "log: running-long a", "log: finished a ok",
          "report: finished a ok"}},
        {"log",
         "finished",
         {"report: discovery", "log: discovery", "report: discovered a test", "log: discovered a test",
          "report: completed", "log: completed", "report: suite 1", "log: suite 1", "report: started a",
          "log: started a", "report: running-long a", "log: running-long a", "log: finished a ok"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.failing) + " fails on " + std::string(row.operation));
        Writers writers;
        writers.fail(std::string(row.failing), std::string(row.operation),
                     row.failing == "report" ? chosen_error : log_error);
        CompositeReport report = writers.report(true);
        every_operation(report);
        EXPECT_EQ(report.error(), row.failing == "report" ? chosen_error : log_error);
        EXPECT_EQ(writers.heard, row.heard);
    }
}

// Any number of writers hear every event in the order they were added, and a finished case reaches
// the First writers (in their own order) before the others. Of several failing writers, the first
// to fail wins with its error and its message: the writers after it do not hear that event.
TEST(CompositeReport, ThreeWritersHearEveryEventInOrderAndTheFirstErrorWins) {
    struct Row {
        std::string_view label;
        std::vector<std::pair<std::string, std::string>> failures;  // writer, operation
        std::vector<std::string> heard;
        std::string_view failing;  // the writer whose error the report gives; empty: none
    };
    const std::vector<std::string> all = {"one: suite 1",
                                          "two: suite 1",
                                          "three: suite 1",
                                          "one: started a",
                                          "two: started a",
                                          "three: started a",
                                          "one: running-long a",
                                          "two: running-long a",
                                          "three: running-long a",
                                          "two: finished a ok",
                                          "one: finished a ok",
                                          "three: finished a ok",
                                          "one: end",
                                          "two: end",
                                          "three: end"};
    const Row rows[] = {
        {"none fails", {}, all, ""},
        {"the last fails at the end", {{"three", "end"}}, all, "three"},
        {"the middle one fails on a finished case, which it hears first",
         {{"two", "finished"}, {"one", "finished"}},
         {all.begin(), all.begin() + 10},
         "two"},
        {"the first and the last fail on one event",
         {{"one", "started"}, {"three", "started"}},
         {all.begin(), all.begin() + 4},
         "one"},
        {"the last fails before the first",
         {{"three", "suite"}, {"one", "end"}},
         {all.begin(), all.begin() + 3},
         "three"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.label));
        Writers writers;
        CompositeReport report;
        writers.add(report, "one");
        writers.add(report, "two", CompositeReport::FinishedCases::First);
        writers.add(report, "three");
        for (const auto& [writer, operation] : row.failures) {
            writers.fail(writer, operation, std::make_error_code(std::errc::io_error));
            writers.message(writer, "the writer " + writer + " failed");
        }
        const TestCase a = suite_case("a");
        report.on_suite_started(1, std::nullopt);
        report.on_case_started(a);
        report.on_case_running_long(a);
        report.on_case_finished({0, a, CaseOutcome::ok(), std::nullopt, {}, {}, std::nullopt});
        report.on_suite_finished({});
        EXPECT_EQ(writers.heard, row.heard);
        if (row.failing.empty()) {
            EXPECT_FALSE(report.error());
            EXPECT_EQ(report.error_message(), "");
        } else {
            EXPECT_EQ(report.error(), std::make_error_code(std::errc::io_error));
            EXPECT_EQ(report.error_message(), "the writer " + std::string(row.failing) + " failed");
        }
    }
}

}  // namespace
}  // namespace report_test
