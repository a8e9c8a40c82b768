/*
 * Writes the default console report through a ConsoleOutput. During discovery it writes listing
 * lines and a count line, and when the suite starts it writes a header. For each case it writes a
 * name head, a coloured outcome word and an optional time. At the end come the captured-output
 * sections and the summary. The shared line layouts come from console_report; this writer picks
 * the words, colours and order. Each method stops at the first write error and returns it.
 */
#include "harness/report/pretty_report.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "harness/report/benchmark_summary.h"
#include "harness/report/console_report.h"
#include "harness/report/time_text.h"
#include "harness/text.h"

namespace harness {

namespace {

// Adds the plural "s" for any count but one: 1 gives "1 test", while 0 and 2 give "0 tests" and "2
// tests".
std::string count_part(std::size_t count, std::string_view word) {
    std::string text = std::to_string(count) + " " + std::string(word);
    if (count != 1) text += 's';
    return text;
}

}  // namespace

std::error_code PrettyReport::on_discovery_started() { return {}; }

std::error_code PrettyReport::on_case_discovered(const TestCase& test_case,
                                                 std::string_view kind_word) {
    return console_report::write_listing_line(output_, test_case, kind_word);
}

std::error_code PrettyReport::on_discovery_completed(const DiscoveryCounts& counts) {
    // The blank line separates the listing lines from the count line. With nothing listed, only
    // the count line appears, e.g. "0 tests, 0 benchmarks".
    if (counts.tests != 0 || counts.benchmarks != 0) {
        if (auto error = put_plain(output_, "\n")) return error;
    }
    return put_plain(output_, count_part(counts.tests, "test") + ", " +
                                  count_part(counts.benchmarks, "benchmark") + "\n");
}

std::error_code PrettyReport::on_suite_started(std::size_t count, std::optional<std::uint64_t> seed) {
    return console_report::write_run_header(output_, count, seed);
}

std::error_code PrettyReport::on_case_started(const TestCase& test_case) {
    // With one worker, the name head is written when the case starts, and the outcome later
    // finishes the same line. With several workers, results arrive out of order, so
    // on_case_finished writes the head and the outcome together.
    if (settings_.multi_worker) return {};
    return console_report::write_case_head(output_, test_case, settings_.alignment_width);
}

std::error_code PrettyReport::on_case_timeout(const TestCase& test_case) {
    return console_report::write_long_running_warning(output_, test_case, settings_.long_running_after);
}

std::error_code PrettyReport::on_case_finished(const TestCase& test_case, const CaseOutcome& outcome,
                                               std::optional<Duration> exec_time, std::string_view,
                                               const RunTally&) {
    if (settings_.multi_worker) {
        if (auto error = console_report::write_case_head(output_, test_case, settings_.alignment_width)) {
            return error;
        }
    }

    std::error_code error;
    switch (outcome.kind) {
        case OutcomeKind::Ok:
            error = put_coloured(output_, "ok", colour::green);
            break;
        case OutcomeKind::Failed:
        case OutcomeKind::FailedWithMessage:
            error = put_coloured(output_, "FAILED", colour::red);
            break;
        case OutcomeKind::Ignored:
            if (test_case.ignore_message) {
                error = put_coloured(output_, "ignored, " + std::string(*test_case.ignore_message),
                                     colour::yellow);
            } else {
                error = put_coloured(output_, "ignored", colour::yellow);
            }
            break;
        case OutcomeKind::Measured:
            error = put_coloured(output_, "bench", colour::cyan);
            // The summary figures are written only when the coloured word was written without
            // error.
            if (!error) error = put_plain(output_, ": " + benchmark_summary(outcome.summary));
            break;
        case OutcomeKind::TimeLimitExceeded:
            error = put_coloured(output_, "FAILED (time limit exceeded)", colour::red);
            break;
    }
    if (error) return error;

    // The time appears only when time limits are set and a time was measured. Its colour compares
    // it with the budget for the case's kind: red at or above critical, yellow at or above warn,
    // and plain below.
    if (settings_.time_limits && exec_time) {
        const std::string suffix = " <" + case_time_text(*exec_time) + ">";
        const TimeBudget budget = settings_.time_limits->budget(test_case.kind);
        if (*exec_time >= budget.critical) {
            error = put_coloured(output_, suffix, colour::red);
        } else if (*exec_time >= budget.warn) {
            error = put_coloured(output_, suffix, colour::yellow);
        } else {
            error = put_plain(output_, suffix);
        }
        if (error) return error;
    }
    return put_plain(output_, "\n");
}

std::error_code PrettyReport::on_suite_finished(const RunTally& tally) {
    // The captured output of passing cases is listed only when show_output is set.
    if (settings_.show_output) {
        if (auto error = console_report::write_output_section(output_, "successes", tally.successes)) {
            return error;
        }
    }
    // Failure sections appear only when some case failed, and each one only when it has entries.
    // Time-limit failures get a section of their own.
    if (tally.failed != 0) {
        if (!tally.failures.empty()) {
            if (auto error = console_report::write_output_section(output_, "failures", tally.failures)) {
                return error;
            }
        }
        if (!tally.time_limit_failures.empty()) {
            if (auto error = console_report::write_output_section(
                    output_, "failures (time limit exceeded)", tally.time_limit_failures)) {
                return error;
            }
        }
    }
    return console_report::write_summary(output_, tally);
}

}  // namespace harness
