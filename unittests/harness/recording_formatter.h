// A report writer for tests: logs every operation it is called with, in order.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "harness/report/report_formatter.h"

namespace harness::testing {

// One on_case_finished call, copied out so the test can read it after the run.
struct FinishedEntry {
    std::string name;
    CaseOutcome outcome;
    std::optional<Duration> exec_time;
    std::string output;
    // The passed count of the tally handed to on_case_finished, as it stood at that call.
    std::size_t passed_before = 0;
};

// Owned by the test and held by reference in the formatter, so it must outlive every formatter
// made for it. The tests reset it with = {} between runs.
struct Recording {
    // The first word of an event is the name of the operation, which is what fail_on is compared
    // with.
    std::vector<std::string> events;  // "started name", "finished name ok", ...
    std::vector<FinishedEntry> finished;
    std::optional<RunTally> final_tally;
    ReportSettings settings;
    ReportFormat format = ReportFormat::Pretty;
    DiscoveryCounts counts;
    // Event words never start with a space, so an empty fail_on matches nothing and every
    // operation succeeds. For example, fail_on = "finished" makes each on_case_finished return
    // this error after logging it.
    std::error_code fail_with;  // returned by the operation named fail_on
    std::string fail_on;
    // Called on the main thread with every event as it is logged.
    std::function<void(const std::string& event)> on_event;
};

// Declared here because on_case_finished uses it; it is defined inline below.
std::string outcome_word(OutcomeKind kind);

// Forwards every operation into a Recording that the test owns.
class RecordingFormatter final : public ReportFormatter {
public:
    explicit RecordingFormatter(Recording& recording) : recording_(recording) {}

    std::error_code on_discovery_started() override { return log("discovery"); }
    std::error_code on_case_discovered(const TestCase& test_case, std::string_view kind) override {
        // For example "discovered b_ignored test ignore", with the last word only for ignored
        // cases.
        return log("discovered " + std::string(test_case.name) + " " + std::string(kind) +
                   (test_case.ignore ? " ignore" : ""));
    }
    std::error_code on_discovery_completed(const DiscoveryCounts& counts) override {
        recording_.counts = counts;
        return log("completed");
    }
    std::error_code on_suite_started(std::size_t count, std::optional<std::uint64_t> seed) override {
        // For example "suite 3", or "suite 14 seed 42" when the run has a seed.
        return log("suite " + std::to_string(count) + (seed ? " seed " + std::to_string(*seed) : ""));
    }
    std::error_code on_case_started(const TestCase& test_case) override {
        return log("started " + std::string(test_case.name));
    }
    std::error_code on_case_timeout(const TestCase& test_case) override {
        return log("timeout " + std::string(test_case.name));
    }
    std::error_code on_case_finished(const TestCase& test_case, const CaseOutcome& outcome,
                                     std::optional<Duration> exec_time, std::string_view output,
                                     const RunTally& tally) override {
        // The entry is stored before the event is logged, so on_event already finds it in
        // finished.
        recording_.finished.push_back(
            {std::string(test_case.name), outcome, exec_time, std::string(output), tally.passed});
        return log("finished " + std::string(test_case.name) + " " + outcome_word(outcome.kind));
    }
    std::error_code on_suite_finished(const RunTally& tally) override {
        recording_.final_tally = tally;
        return log("end");
    }

private:
    // Returns fail_with only when the event's first word equals fail_on, and the event is recorded
    // either way. When the event has no space, find gives npos and substr takes the whole event as
    // the operation. on_event sees each event before it is appended.
    std::error_code log(std::string event) {
        const std::string operation = event.substr(0, event.find(' '));
        if (recording_.on_event) recording_.on_event(event);
        recording_.events.push_back(std::move(event));
        if (operation == recording_.fail_on) return recording_.fail_with;
        return {};
    }

    Recording& recording_;
};

// Gives the word that ends each finished event and that the tests compare with.
inline std::string outcome_word(OutcomeKind kind) {
    switch (kind) {
        case OutcomeKind::Ok: return "ok";
        case OutcomeKind::Failed: return "failed";
        case OutcomeKind::FailedWithMessage: return "failed-with-message";
        case OutcomeKind::Ignored: return "ignored";
        case OutcomeKind::Measured: return "measured";
        case OutcomeKind::TimeLimitExceeded: return "time-limit";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

}  // namespace harness::testing
