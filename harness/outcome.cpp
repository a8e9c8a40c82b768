#include "harness/outcome.h"

namespace harness {

void RunTally::record(const CompletedCase& completed) {
    CaseOutput entry{completed.test_case, completed.output};
    switch (completed.outcome.kind) {
        case OutcomeKind::Ok:
            ++passed;
            successes.push_back(std::move(entry));
            break;
        case OutcomeKind::Failed:
            ++failed;
            failures.push_back(std::move(entry));
            break;
        case OutcomeKind::FailedWithMessage:
            ++failed;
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
