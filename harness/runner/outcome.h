// How a finished case is classified (classify_outcome), what a case thread hands back, and the
// counts and lists of a whole run that the reports read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harness/bencher.h"
#include "harness/test_case.h"
#include "runner/run_options.h"

namespace harness {

enum class OutcomeKind { Ok, Failed, FailedWithMessage, Ignored, Measured, TimeLimitExceeded };

struct CaseOutcome {
    OutcomeKind kind = OutcomeKind::Ok;
    std::string message;   // FailedWithMessage only
    BenchSummary summary;  // Measured only

    static CaseOutcome ok() { return {}; }
    static CaseOutcome failed() { return {OutcomeKind::Failed, {}, {}}; }
    static CaseOutcome failed_with(std::string message) {
        return {OutcomeKind::FailedWithMessage, std::move(message), {}};
    }
    static CaseOutcome ignored() { return {OutcomeKind::Ignored, {}, {}}; }
    static CaseOutcome measured(BenchSummary summary) { return {OutcomeKind::Measured, {}, summary}; }
    static CaseOutcome time_limit_exceeded() { return {OutcomeKind::TimeLimitExceeded, {}, {}}; }

    bool is_failure() const {
        return kind == OutcomeKind::Failed || kind == OutcomeKind::FailedWithMessage ||
               kind == OutcomeKind::TimeLimitExceeded;
    }
};

// What a failed body left behind: its text, or the name of the type it threw.
struct FailurePayload {
    bool is_text = true;
    std::string text;  // the message, or the thrown type's name
};

// The outcome of a case that ended with `failure` (none when it returned normally), measured in
// `exec_time` when time limits are present, under its expected-failure mode.
CaseOutcome classify_outcome(const TestCase& test_case, const std::optional<FailurePayload>& failure,
                             const std::optional<TimeLimits>& limits, std::optional<Duration> exec_time);

// How a failed body ended, for the reports that keep it apart from the printed output.
struct CaseFailureText {
    std::string first_line;  // of the failure's message (or of the thrown type's description)
    std::string report;      // the whole failure report, as written into the captured output
};

// Sent by a case thread to the main thread, once per started case.
struct CompletedCase {
    std::size_t sequence = 0;  // position in the selection, from 0
    TestCase test_case;
    CaseOutcome outcome;
    std::optional<Duration> exec_time;       // only when time limits are present
    std::string output;                      // captured bytes; empty when capture is off
    Duration elapsed{};                      // the body's time, always measured (zero when not run)
    std::optional<CaseFailureText> failure;  // present when the body failed
};

struct CaseOutput {
    TestCase test_case;
    std::string output;
    // The failure message of a case that failed with one; the reports write it after the output
    // as its "note: " line.
    std::optional<std::string> note;
};

// Filled only by the main thread.
struct RunTally {
    std::size_t total = 0;
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t ignored = 0;
    std::size_t filtered_out = 0;
    std::size_t measured = 0;
    std::vector<CaseOutput> failures;
    std::vector<CaseOutput> successes;  // kept only when recorded with keep_passed_output
    std::vector<CaseOutput> ignored_cases;
    std::vector<CaseOutput> time_limit_failures;
    std::optional<Duration> exec_time;

    bool succeeded() const { return failed == 0; }

    // Counts the case and appends it with its output (moved, not copied) to the list for its
    // outcome; a passed case only when its output is to be reported.
    void record(CompletedCase completed, bool keep_passed_output);
};

}  // namespace harness
