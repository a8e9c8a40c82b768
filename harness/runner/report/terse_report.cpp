/*
 * Writes the compact console report. Listing lines, the run header and long-running warnings are
 * as in the pretty report. A passed or ignored case adds one coloured mark to a line of marks. A
 * failure gets a full line of its own, and a benchmark gets its figures line. total_ comes from
 * on_suite_started. result_count_ counts marks and failure lines, and column_count_ counts marks
 * on the current line. write_progress_suffix closes a line with "done/total" and resets the column
 * count.
 */
#include "runner/report/terse_report.h"

#include <string>

#include "runner/report/benchmark_summary.h"
#include "runner/report/console_report.h"

namespace harness {
namespace {

// A line of marks is closed when the column count modulo this equals one less, so a full line
// holds 87 marks.
constexpr std::size_t marks_line_modulus = 88;

}  // namespace

void TerseReport::on_case_discovered(const TestCase& test_case, std::string_view kind_word) {
    console_report::write_listing_line(output(), test_case, kind_word);
}

void TerseReport::on_suite_started(std::size_t count, std::optional<std::uint64_t> seed) {
    total_ = count;
    console_report::write_run_header(output(), count, seed);
}

void TerseReport::on_case_started(const TestCase& test_case) {
    // Only with one worker, and only for cases whose pad_name is set, is a head written before the
    // result.
    if (settings_.multi_worker || !test_case.pad_name) return;
    console_report::write_case_head(output(), test_case, settings_.alignment_width);
}

void TerseReport::on_case_running_long(const TestCase& test_case) {
    console_report::write_long_running_warning(output(), test_case, settings_.long_running_after);
}

void TerseReport::on_case_finished(const CompletedCase& finished) {
    switch (finished.outcome.kind) {
        case OutcomeKind::Ok: write_mark(".", colour::green); return;
        case OutcomeKind::Ignored: write_mark("i", colour::yellow); return;
        case OutcomeKind::Failed:
        case OutcomeKind::FailedWithMessage:
        case OutcomeKind::TimeLimitExceeded: write_failure_line(finished.test_case); return;
        case OutcomeKind::Measured:
            // With several workers the benchmark's head is written here, at finish, instead of at
            // start.
            if (settings_.multi_worker) {
                console_report::write_case_head(output(), finished.test_case, settings_.alignment_width);
            }
            output().put_coloured("bench", colour::cyan);
            output().put_plain(": " + benchmark_summary(finished.outcome.summary) + "\n");
            return;
    }
}

void TerseReport::on_suite_finished(const RunTally& tally) {
    if (settings_.show_output) console_report::write_output_section(output(), "successes", tally.successes);
    // Only the failures list is written here; time-limit failures get no section of their own.
    if (tally.failed != 0) console_report::write_output_section(output(), "failures", tally.failures);
    console_report::write_summary(output(), tally);
    // Only a run of exactly one case that was ignored with a message gets this note, for example
    // "test: a::b, ignore_message: slow" followed by a blank line.
    if (total_ == 1 && tally.ignored_cases.size() == 1 && tally.ignored_cases.front().test_case.ignore_message) {
        const TestCase& ignored = tally.ignored_cases.front().test_case;
        std::string note = "test: ";
        note += ignored.name;
        note += ", ignore_message: ";
        note += *ignored.ignore_message;
        note += "\n\n";
        output().put_plain(note);
    }
}

void TerseReport::write_mark(std::string_view mark, TerminalColour colour) {
    output().put_coloured(mark, colour);
    ++result_count_;
    ++column_count_;
    // The 87th mark gives 87 % 88 == 87, so the line closes with, for example, " 87/200" and the
    // column count restarts at 0.
    if (column_count_ % marks_line_modulus == marks_line_modulus - 1) write_progress_suffix();
}

void TerseReport::write_failure_line(const TestCase& test_case) {
    // A partly filled line of marks is closed with its progress suffix first, so the failure line
    // starts on a fresh line. The failure counts toward result_count_ but not toward the column
    // count.
    if (column_count_ != 0) write_progress_suffix();
    ++result_count_;
    std::string head(test_case.name);
    head += " --- ";
    output().put_plain(head);
    output().put_coloured("FAILED", colour::red);
    output().put_plain("\n");
}

void TerseReport::write_progress_suffix() {
    // The count shown is results so far over the suite's total, for example " 12/40". Benchmarks
    // are not counted.
    output().put_plain(" " + std::to_string(result_count_) + "/" + std::to_string(total_) + "\n");
    column_count_ = 0;
}

}  // namespace harness
