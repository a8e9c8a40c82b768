/*
 * Turns a finished case's failure payload and timing into a CaseOutcome under its expected-failure
 * mode, then lets RunTally::record count that outcome and file the case's output. A case that
 * would pass can still fail on time, but only when the limits fail on excess and a measured time
 * is present.
 */
#include "runner/outcome.h"

#include <utility>

#include "harness/text.h"
#include "toolkit/failure_report.h"

namespace harness {

CaseOutcome classify_outcome(const TestCase& test_case, const std::optional<FailurePayload>& failure,
                             const std::optional<TimeLimits>& limits, std::optional<Duration> exec_time) {
    const ExpectedFailure& expected = test_case.expected_failure;
    // The source position is appended only when the case has a source path; without one the
    // message ends at "as expected".
    const auto did_not_fail = [&] {
        std::string message = "test did not panic as expected";
        if (!test_case.source_path.empty()) {
            message += " at " + render_position(test_case.source_path, test_case.start_line, test_case.start_col);
        }
        return CaseOutcome::failed_with(std::move(message));
    };

    bool passed = false;
    switch (expected.mode) {
        case ShouldFail::No:
            // An unexpected failure gets no message of its own, so the report shows only the
            // captured output.
            if (failure) return CaseOutcome::failed();
            passed = true;
            break;
        case ShouldFail::Yes:
            if (!failure) return did_not_fail();
            passed = true;
            break;
        case ShouldFail::YesWithText:
            if (!failure) return did_not_fail();
            // A non-text payload holds the thrown type's name, which is shown as the "non-string
            // value" and never compared with the expected text.
            if (!failure->is_text) {
                return CaseOutcome::failed_with("expected panic with string value,\n found non-string value: `" +
                                                failure->text +
                                                "`\n     expected substring: " + quoted_text(expected.text));
            }
            // This is a plain substring search, so an empty expected text matches any text
            // payload.
            if (failure->text.find(expected.text) == std::string::npos) {
                return CaseOutcome::failed_with(
                    "panic did not contain expected string\n      panic message: " + quoted_text(failure->text) +
                    "\n expected substring: " + quoted_text(expected.text));
            }
            passed = true;
            break;
    }
    // The time check runs only after a pass, so a failure is never reported as a time-limit
    // excess. A time equal to the critical budget for the case's kind already counts as excess.
    if (passed && limits && limits->fail_on_excess && exec_time &&
        *exec_time >= limits->budget(test_case.kind).critical) {
        return CaseOutcome::time_limit_exceeded();
    }
    return CaseOutcome::ok();
}

void RunTally::record(CompletedCase completed, bool keep_passed_output) {
    CaseOutput entry{completed.test_case, std::move(completed.output), std::nullopt};
    switch (completed.outcome.kind) {
        case OutcomeKind::Ok:
            ++passed;
            // A passed case is counted even when its output is not kept.
            if (keep_passed_output) successes.push_back(std::move(entry));
            break;
        case OutcomeKind::Failed:
            ++failed;
            failures.push_back(std::move(entry));
            break;
        case OutcomeKind::FailedWithMessage:
            ++failed;
            entry.note = std::move(completed.outcome.message);
            failures.push_back(std::move(entry));
            break;
        case OutcomeKind::Ignored:
            ++ignored;
            ignored_cases.push_back(std::move(entry));
            break;
        // A measured case is counted, but its entry and output are dropped.
        case OutcomeKind::Measured: ++measured; break;
        case OutcomeKind::TimeLimitExceeded:
            // A time-limit excess adds to the failed count but goes to its own list, not to
            // failures.
            ++failed;
            time_limit_failures.push_back(std::move(entry));
            break;
    }
}

}  // namespace harness
