/*
 * Writes the compact console report. Each passed or ignored case gets a single coloured mark, and
 * the marks are counted into lines that a progress suffix such as " 87/200" closes. A failure
 * breaks the mark line and gets a line of its own, and a benchmark prints its summary in full.
 * result_count_, column_count_ and total_ are shared by write_mark, write_failure_line and
 * write_progress_suffix. total_ is set by on_suite_started, so that call must come before any
 * suffix is written.
 */
#include "harness/report/terse_report.h"

#include <string>

#include "harness/report/benchmark_summary.h"
#include "harness/report/console_report.h"

namespace harness {
namespace {

// A line of marks is closed when the column count modulo this equals one less, so a full line
// holds 87 marks.
constexpr std::size_t marks_line_modulus = 88;

}  // namespace

std::error_code TerseReport::on_discovery_started() { return {}; }

std::error_code TerseReport::on_case_discovered(const TestCase& test_case, std::string_view kind_word) {
    return console_report::write_listing_line(output_, test_case, kind_word);
}

std::error_code TerseReport::on_discovery_completed(const DiscoveryCounts&) { return {}; }

std::error_code TerseReport::on_suite_started(std::size_t count, std::optional<std::uint64_t> seed) {
    total_ = count;
    return console_report::write_run_header(output_, count, seed);
}

std::error_code TerseReport::on_case_started(const TestCase& test_case) {
    // Heads are written only for padded-name cases in a single-worker run; other marks simply
    // follow one another.
    if (settings_.multi_worker || !test_case.pad_name) return {};
    return console_report::write_case_head(output_, test_case, settings_.alignment_width);
}

std::error_code TerseReport::on_case_timeout(const TestCase& test_case) {
    return console_report::write_long_running_warning(output_, test_case, settings_.long_running_after);
}

std::error_code TerseReport::on_case_finished(const TestCase& test_case, const CaseOutcome& outcome,
                                              std::optional<Duration>, std::string_view,
                                              const RunTally&) {
    // All failure kinds share one line layout; the outcome's message and time are not shown here.
    switch (outcome.kind) {
        case OutcomeKind::Ok:
            return write_mark(".", colour::green);
        case OutcomeKind::Ignored:
            return write_mark("i", colour::yellow);
        case OutcomeKind::Failed:
        case OutcomeKind::FailedWithMessage:
        case OutcomeKind::TimeLimitExceeded:
            return write_failure_line(test_case);
        case OutcomeKind::Measured:
            // With several workers, no head was written when the case started, so the benchmark's
            // name is written now.
            if (settings_.multi_worker) {
                if (auto error = console_report::write_case_head(output_, test_case,
                                                                 settings_.alignment_width)) {
                    return error;
                }
            }
            if (auto error = put_coloured(output_, "bench", colour::cyan)) {
                return error;
            }
            return put_plain(output_, ": " + benchmark_summary(outcome.summary) + "\n");
    }
    // Reached only when the kind matches none of the listed cases; nothing is written then.
    return {};
}

std::error_code TerseReport::on_suite_finished(const RunTally& tally) {
    if (settings_.show_output) {
        if (auto error = console_report::write_output_section(output_, "successes", tally.successes)) {
            return error;
        }
    }
    if (tally.failed != 0) {
        // The failures section is written whenever some case failed, and there is no separate
        // section for time-limit failures.
        if (auto error = console_report::write_output_section(output_, "failures", tally.failures)) {
            return error;
        }
    }
    if (auto error = console_report::write_summary(output_, tally)) return error;
    // When the run held exactly one case and that case was ignored with a message, the message is
    // repeated after the summary, e.g. "test: name, ignore_message: text" followed by a blank
    // line.
    if (total_ == 1 && tally.ignored_cases.size() == 1 &&
        tally.ignored_cases.front().test_case.ignore_message) {
        const TestCase& ignored = tally.ignored_cases.front().test_case;
        std::string note = "test: ";
        note += ignored.name;
        note += ", ignore_message: ";
        note += *ignored.ignore_message;
        note += "\n\n";
        if (auto error = put_plain(output_, note)) return error;
    }
    return {};
}

std::error_code TerseReport::write_mark(std::string_view mark, TerminalColour colour) {
    if (auto error = put_coloured(output_, mark, colour)) return error;
    ++result_count_;
    ++column_count_;
    // Example: the 87th mark makes column_count_ 87, and 87 % 88 == 87, so the suffix closes the
    // line. The suffix resets the column to 0, so the count never reaches 88.
    if (column_count_ % marks_line_modulus == marks_line_modulus - 1) return write_progress_suffix();
    return {};
}

std::error_code TerseReport::write_failure_line(const TestCase& test_case) {
    // A half-filled mark line is closed with its counter first, so the failure starts at column
    // zero. result_count_ is raised afterwards, so that counter shows only the results before this
    // failure.
    if (column_count_ != 0) {
        if (auto error = write_progress_suffix()) return error;
    }
    ++result_count_;
    std::string head(test_case.name);
    head += " --- ";
    if (auto error = put_plain(output_, head)) return error;
    if (auto error = put_coloured(output_, "FAILED", colour::red)) return error;
    return put_plain(output_, "\n");
}

std::error_code TerseReport::write_progress_suffix() {
    // Shows results so far over the total given at suite start, e.g. " 87/200", then a newline.
    const std::string suffix = " " + std::to_string(result_count_) + "/" + std::to_string(total_) + "\n";
    if (auto error = put_plain(output_, suffix)) return error;
    column_count_ = 0;
    return {};
}

}  // namespace harness
