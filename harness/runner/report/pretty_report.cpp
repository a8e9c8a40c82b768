/*
 * Writes the default console report. Listing lines, the run header, case heads, long-running
 * warnings and output sections come from console_report. Each result line has a coloured outcome
 * word and, when time limits are set, a time suffix coloured by the case kind's budget. With one
 * worker, a case's head is written when it starts and its outcome when it finishes, on the same
 * line. With several workers the whole line is written at finish.
 */
#include "runner/report/pretty_report.h"

#include <string>

#include "harness/text.h"
#include "runner/report/benchmark_summary.h"
#include "runner/report/console_report.h"
#include "runner/report/time_text.h"

namespace harness {

namespace {

// Adds "s" for every count but 1, so 0 gives "0 benchmarks", 1 gives "1 test" and 2 gives "2
// tests".
std::string count_part(std::size_t count, std::string_view word) {
    std::string text = std::to_string(count) + " " + std::string(word);
    if (count != 1) text += 's';
    return text;
}

}  // namespace

void PrettyReport::on_case_discovered(const TestCase& test_case, std::string_view kind_word) {
    console_report::write_listing_line(output(), test_case, kind_word);
}

void PrettyReport::on_discovery_completed(const DiscoveryCounts& counts) {
    // A blank line separates the listing from the counts only when something was listed.
    if (counts.tests != 0 || counts.benchmarks != 0) output().put_plain("\n");
    output().put_plain(count_part(counts.tests, "test") + ", " + count_part(counts.benchmarks, "benchmark") + "\n");
}

void PrettyReport::on_suite_started(std::size_t count, std::optional<std::uint64_t> seed) {
    console_report::write_run_header(output(), count, seed);
}

void PrettyReport::on_case_started(const TestCase& test_case) {
    // With several workers the head waits for on_case_finished, so results of cases running at the
    // same time do not share a line.
    if (!settings_.multi_worker) console_report::write_case_head(output(), test_case, settings_.alignment_width);
}

void PrettyReport::on_case_running_long(const TestCase& test_case) {
    console_report::write_long_running_warning(output(), test_case, settings_.long_running_after);
}

void PrettyReport::on_case_finished(const CompletedCase& finished) {
    const TestCase& test_case = finished.test_case;
    if (settings_.multi_worker) console_report::write_case_head(output(), test_case, settings_.alignment_width);
    write_outcome(test_case, finished.outcome);
    // The time suffix appears only with time limits and a measured time. Its colour follows the
    // budget. For example, with warn at 1 s and critical at 5 s, a 3 s case is yellow and a 5 s
    // case is red.
    if (settings_.time_limits && finished.exec_time) {
        const Duration exec_time = *finished.exec_time;
        const std::string suffix = " <" + case_time_text(exec_time) + ">";
        const TimeBudget budget = settings_.time_limits->budget(test_case.kind);
        // Critical is checked before warn, and both bounds are inclusive.
        if (exec_time >= budget.critical) {
            output().put_coloured(suffix, colour::red);
        } else if (exec_time >= budget.warn) {
            output().put_coloured(suffix, colour::yellow);
        } else {
            output().put_plain(suffix);
        }
    }
    output().put_plain("\n");
}

void PrettyReport::write_outcome(const TestCase& test_case, const CaseOutcome& outcome) {
    switch (outcome.kind) {
        case OutcomeKind::Ok: output().put_coloured("ok", colour::green); return;
        case OutcomeKind::Failed:
        // Both failure kinds show the same word. A failure message does not appear on the result
        // line.
        case OutcomeKind::FailedWithMessage: output().put_coloured("FAILED", colour::red); return;
        case OutcomeKind::Ignored:
            if (test_case.ignore_message) {
                output().put_coloured("ignored, " + std::string(*test_case.ignore_message), colour::yellow);
            } else {
                output().put_coloured("ignored", colour::yellow);
            }
            return;
        case OutcomeKind::Measured:
            output().put_coloured("bench", colour::cyan);
            output().put_plain(": " + benchmark_summary(outcome.summary));
            return;
        case OutcomeKind::TimeLimitExceeded: output().put_coloured("FAILED (time limit exceeded)", colour::red); return;
    }
}

void PrettyReport::on_suite_finished(const RunTally& tally) {
    // The successes section appears only when show_output is set.
    if (settings_.show_output) console_report::write_output_section(output(), "successes", tally.successes);
    if (tally.failed != 0) {
        // Plain failures and time-limit failures get separate sections, each written only when it
        // is not empty.
        if (!tally.failures.empty()) console_report::write_output_section(output(), "failures", tally.failures);
        if (!tally.time_limit_failures.empty()) {
            console_report::write_output_section(output(), "failures (time limit exceeded)", tally.time_limit_failures);
        }
    }
    console_report::write_summary(output(), tally);
}

}  // namespace harness
