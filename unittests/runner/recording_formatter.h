// A report writer for tests: logs every operation it is called with, in order.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runner/report/report_formatter.h"

namespace harness::testing {

struct FinishedEntry {
    std::string name;
    CaseOutcome outcome;
    std::optional<Duration> exec_time;
    std::string output;
};

struct Recording {
    std::vector<std::string> events;  // "started name", "finished name ok", ...
    std::vector<FinishedEntry> finished;
    std::optional<RunTally> final_tally;
    ReportSettings settings;
    ReportFormat format = ReportFormat::Pretty;
    DiscoveryCounts counts;
    std::error_code fail_with;  // the writer's error from the operation named fail_on on
    std::string fail_on;
    std::string fail_message;  // the writer's message for that error; empty leaves it to the run loop
    // Called on the main thread with every event as it is logged.
    std::function<void(const std::string& event)> on_event;
};

std::string outcome_word(OutcomeKind kind);

// Forwards every operation into a Recording that the test owns.
class RecordingFormatter final : public ReportFormatter {
public:
    explicit RecordingFormatter(Recording& recording) : recording_(recording) {}

    void on_discovery_started() override { log("discovery"); }
    void on_case_discovered(const TestCase& test_case, std::string_view kind) override {
        log("discovered " + std::string(test_case.name) + " " + std::string(kind) +
            (test_case.ignore ? " ignore" : ""));
    }
    void on_discovery_completed(const DiscoveryCounts& counts) override {
        recording_.counts = counts;
        log("completed");
    }
    void on_suite_started(std::size_t count, std::optional<std::uint64_t> seed) override {
        log("suite " + std::to_string(count) + (seed ? " seed " + std::to_string(*seed) : ""));
    }
    void on_case_started(const TestCase& test_case) override { log("started " + std::string(test_case.name)); }
    void on_case_running_long(const TestCase& test_case) override {
        log("running-long " + std::string(test_case.name));
    }
    void on_case_finished(const CompletedCase& finished) override {
        recording_.finished.push_back(
            {std::string(finished.test_case.name), finished.outcome, finished.exec_time, finished.output});
        log("finished " + std::string(finished.test_case.name) + " " + outcome_word(finished.outcome.kind));
    }
    void on_suite_finished(const RunTally& tally) override {
        recording_.final_tally = tally;
        log("end");
    }
    std::error_code error() const override { return error_; }
    std::string error_message() const override { return error_ ? recording_.fail_message : std::string(); }

private:
    void log(std::string event) {
        const std::string operation = event.substr(0, event.find(' '));
        if (recording_.on_event) recording_.on_event(event);
        recording_.events.push_back(std::move(event));
        if (operation == recording_.fail_on) error_ = recording_.fail_with;
    }

    Recording& recording_;
    std::error_code error_;
};

inline std::string outcome_word(OutcomeKind kind) {
    switch (kind) {
        case OutcomeKind::Ok: return "ok";
        case OutcomeKind::Failed: return "failed";
        case OutcomeKind::FailedWithMessage: return "failed-with-message";
        case OutcomeKind::Ignored: return "ignored";
        case OutcomeKind::Measured: return "measured";
        case OutcomeKind::TimeLimitExceeded: return "time-limit";
    }
    return "?";
}

}  // namespace harness::testing
