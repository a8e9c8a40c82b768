/*
 * Turns each report event into one JSON object on its own line, built by concatenation in a fixed
 * key order and handed to write_line. Names, messages and output are escaped inside quotes, and
 * counts and times are written as bare numbers. on_case_finished writes a "bench" object for
 * measured cases and a "test" object with result-specific keys for every other outcome. The
 * discovery events serve listing, and the suite and case events serve a run.
 */
#include "harness/report/json_report.h"

#include "harness/report/time_text.h"
#include "harness/text.h"

namespace harness {
namespace {

// Escaping is left to json_escaped; only the surrounding quotes are added here.
std::string quoted_json(std::string_view text) { return "\"" + json_escaped(text) + "\""; }

std::string number(std::size_t value) { return std::to_string(value); }

std::string seconds_number(Duration duration) {
    return shortest_decimal(seconds(duration));
}

std::string test_event(std::string_view event, const TestCase& test_case) {
    return "{ \"type\": \"test\", \"event\": \"" + std::string(event) +
           "\", \"name\": " + quoted_json(test_case.name) + " }";
}

// Only Ok and Ignored have their own words, and every other kind falls through to "failed".
// Measured never reaches this switch from on_case_finished, which writes it as a bench object
// first.
std::string_view result_word(OutcomeKind kind) {
    switch (kind) {
        case OutcomeKind::Ok: return "ok";
        case OutcomeKind::Ignored: return "ignored";
        case OutcomeKind::Failed:
        case OutcomeKind::FailedWithMessage:
        case OutcomeKind::TimeLimitExceeded:
        case OutcomeKind::Measured: break;
    }
    return "failed";
}

}  // namespace

std::error_code JsonReport::on_discovery_started() {
    return write_line("{ \"type\": \"suite\", \"event\": \"discovery\" }");
}

std::error_code JsonReport::on_case_discovered(const TestCase& test_case, std::string_view kind_word) {
    // An absent ignore message is written as an empty string rather than omitted, so every
    // discovered line has the same keys.
    std::string line = "{ \"type\": \"" + std::string(kind_word) + "\", \"event\": \"discovered\", \"name\": " +
                       quoted_json(test_case.name) +
                       ", \"ignore\": " + (test_case.ignore ? "true" : "false") +
                       ", \"ignore_message\": " + quoted_json(test_case.ignore_message.value_or("")) +
                       ", \"source_path\": " + quoted_json(test_case.source_path) +
                       ", \"start_line\": " + std::to_string(test_case.start_line) +
                       ", \"start_col\": " + std::to_string(test_case.start_col) +
                       ", \"end_line\": " + std::to_string(test_case.end_line) +
                       ", \"end_col\": " + std::to_string(test_case.end_col) + " }";
    return write_line(std::move(line));
}

std::error_code JsonReport::on_discovery_completed(const DiscoveryCounts& counts) {
    // The total is tests plus benchmarks. Ignored cases are reported beside it and are not
    // subtracted from it.
    return write_line("{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": " + number(counts.tests) +
                      ", \"benchmarks\": " + number(counts.benchmarks) +
                      ", \"total\": " + number(counts.tests + counts.benchmarks) +
                      ", \"ignored\": " + number(counts.ignored) + " }");
}

std::error_code JsonReport::on_suite_started(std::size_t count, std::optional<std::uint64_t> seed) {
    std::string line = "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": " + number(count);
    // The shuffle_seed key appears only when a seed is given, and it always comes after
    // test_count.
    if (seed) line += ", \"shuffle_seed\": " + std::to_string(*seed);
    line += " }";
    return write_line(std::move(line));
}

std::error_code JsonReport::on_case_started(const TestCase& test_case) {
    return write_line(test_event("started", test_case));
}

std::error_code JsonReport::on_case_timeout(const TestCase& test_case) {
    return write_line(test_event("timeout", test_case));
}

std::error_code JsonReport::on_case_finished(const TestCase& test_case, const CaseOutcome& outcome,
                                             std::optional<Duration> exec_time, std::string_view output,
                                             const RunTally&) {
    // A measured case gets a bench object with no "event" key and no output. mib_per_second is
    // omitted when the summary holds zero.
    if (outcome.kind == OutcomeKind::Measured) {
        std::string line = "{ \"type\": \"bench\", \"name\": " + quoted_json(test_case.name) +
                           ", \"median\": " + shortest_decimal(outcome.summary.median) +
                           ", \"deviation\": " + shortest_decimal(outcome.summary.deviation);
        if (outcome.summary.mb_per_second != 0) {
            line += ", \"mib_per_second\": " + std::to_string(outcome.summary.mb_per_second);
        }
        line += " }";
        return write_line(std::move(line));
    }

    std::string line = "{ \"type\": \"test\", \"name\": " + quoted_json(test_case.name) + ", \"event\": \"" +
                       std::string(result_word(outcome.kind)) + "\"";
    if (exec_time) line += ", \"exec_time\": " + seconds_number(*exec_time);
    // Output is attached to any non-Ok result that produced some, but to an Ok result only when
    // show_output is set. utf8_lossy makes the bytes valid UTF-8 before they are escaped.
    if (!output.empty() && (show_output_ || outcome.kind != OutcomeKind::Ok)) {
        line += ", \"stdout\": " + quoted_json(utf8_lossy(output));
    }
    // Only a failure with a message carries "message". An ignored case carries its ignore message
    // when it has one, and a timeout carries a fixed "reason".
    switch (outcome.kind) {
        case OutcomeKind::FailedWithMessage:
            line += ", \"message\": " + quoted_json(outcome.message);
            break;
        case OutcomeKind::Ignored:
            if (test_case.ignore_message) line += ", \"message\": " + quoted_json(*test_case.ignore_message);
            break;
        case OutcomeKind::TimeLimitExceeded:
            line += ", \"reason\": \"time limit exceeded\"";
            break;
        case OutcomeKind::Ok:
        case OutcomeKind::Failed:
        case OutcomeKind::Measured:
            break;
    }
    line += " }";
    return write_line(std::move(line));
}

std::error_code JsonReport::on_suite_finished(const RunTally& tally) {
    const bool success = tally.succeeded();
    // The suite event word comes from tally.succeeded(), and exec_time is appended after
    // filtered_out only when the tally has one.
    std::string line = "{ \"type\": \"suite\", \"event\": \"" + std::string(success ? "ok" : "failed") +
                       "\", \"passed\": " + number(tally.passed) + ", \"failed\": " + number(tally.failed) +
                       ", \"ignored\": " + number(tally.ignored) + ", \"measured\": " + number(tally.measured) +
                       ", \"filtered_out\": " + number(tally.filtered_out);
    if (tally.exec_time) line += ", \"exec_time\": " + seconds_number(*tally.exec_time);
    line += " }";
    return write_line(std::move(line));
}

std::error_code JsonReport::write_line(std::string line) {
    // The line is taken by value, so a moved-in string gets its line break without another copy,
    // and a single write keeps the line whole.
    line += '\n';
    return output_.write(line);
}

}  // namespace harness
