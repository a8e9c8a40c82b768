/*
 * Counts each finished case by its outcome and keeps the output the summary needs: failures
 * always, passes only with show_output, measured cases never. A time-limit overrun counts as
 * failed but goes to its own list.
 */
#include "harness/outcome.h"

#include <utility>

namespace harness {

void RunTally::record(CompletedCase completed) {
    CaseOutput entry{completed.test_case, std::move(completed.output)};
    switch (completed.outcome.kind) {
        case OutcomeKind::Ok:
            ++passed;
            if (show_output) successes.push_back(std::move(entry));
            break;
        case OutcomeKind::Failed:
            ++failed;
            failures.push_back(std::move(entry));
            break;
        case OutcomeKind::FailedWithMessage:
            ++failed;
            // The message follows the captured output directly, with no line break added, so the
            // note starts wherever that output ended.
            entry.output += "note: ";
            entry.output += completed.outcome.message;
            failures.push_back(std::move(entry));
            break;
        case OutcomeKind::Ignored:
            ++ignored;
            ignored_cases.push_back(std::move(entry));
            break;
        case OutcomeKind::Measured:
            ++measured;
            break;
        case OutcomeKind::TimeLimitExceeded:
            ++failed;
            time_limit_failures.push_back(std::move(entry));
            break;
    }
}

}  // namespace harness
