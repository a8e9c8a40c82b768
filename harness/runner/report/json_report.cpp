/*
 * Turns each report event into one JSON line. write_event builds the object into a local string
 * through a JsonObject scope, adds the line break and hands the line to the output in a single
 * write. The started and timeout events share write_test_event. A finished case becomes a bench
 * line for a measured result, and otherwise a test line whose event word comes from result_word.
 * The only state kept across events is the show_output setting.
 */
#include "runner/report/json_report.h"

#include <string>

#include "harness/text.h"
#include "runner/report/json_writer.h"
#include "runner/report/time_text.h"

namespace harness {
namespace {

// One event line: the object that add_members fills, and its line break, in one write.
template <typename AddMembers>
void write_event(ReportOutput& output, const AddMembers& add_members) {
    std::string line;
    {
        JsonObject event(line);
        add_members(event);
    }
    line += '\n';
    output.write(line);
}

void write_test_event(ReportOutput& output, std::string_view event_word, const TestCase& test_case) {
    write_event(output, [&](JsonObject& event) {
        // The started and timeout events carry the same three members; only the event word
        // differs.
        event.string("type", "test").string("event", event_word).string("name", test_case.name);
    });
}

// Only Ok and Ignored have their own word; every failure kind maps to "failed", and Measured never
// gets here because on_case_finished returns before calling this.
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

void JsonReport::on_discovery_started() {
    write_event(output(), [](JsonObject& event) { event.string("type", "suite").string("event", "discovery"); });
}

void JsonReport::on_case_discovered(const TestCase& test_case, std::string_view kind_word) {
    write_event(output(), [&](JsonObject& event) {
        // The kind word becomes the type, and a case without an ignore message still gets the
        // member, as an empty string.
        event.string("type", kind_word)
            .string("event", "discovered")
            .string("name", test_case.name)
            .boolean("ignore", test_case.ignore)
            .string("ignore_message", test_case.ignore_message.value_or(""))
            .string("source_path", test_case.source_path)
            .number("start_line", test_case.start_line)
            .number("start_col", test_case.start_col)
            .number("end_line", test_case.end_line)
            .number("end_col", test_case.end_col);
    });
}

void JsonReport::on_discovery_completed(const DiscoveryCounts& counts) {
    write_event(output(), [&](JsonObject& event) {
        event.string("type", "suite")
            .string("event", "completed")
            .number("tests", counts.tests)
            .number("benchmarks", counts.benchmarks)
            .number("total", counts.tests + counts.benchmarks)
            .number("ignored", counts.ignored);
    });
}

void JsonReport::on_suite_started(std::size_t count, std::optional<std::uint64_t> seed) {
    write_event(output(), [&](JsonObject& event) {
        event.string("type", "suite").string("event", "started").number("test_count", count);
        // The seed member appears only when a seed was given.
        if (seed) event.number("shuffle_seed", *seed);
    });
}

void JsonReport::on_case_started(const TestCase& test_case) { write_test_event(output(), "started", test_case); }

void JsonReport::on_case_running_long(const TestCase& test_case) { write_test_event(output(), "timeout", test_case); }

void JsonReport::on_case_finished(const CompletedCase& finished) {
    const TestCase& test_case = finished.test_case;
    const CaseOutcome& outcome = finished.outcome;
    // A measured result gets a bench line with no event member and skips the test line below.
    if (outcome.kind == OutcomeKind::Measured) {
        write_event(output(), [&](JsonObject& event) {
            event.string("type", "bench")
                .string("name", test_case.name)
                .decimal("median", outcome.summary.median)
                .decimal("deviation", outcome.summary.deviation);
            // A zero throughput is left out rather than written as 0.
            if (outcome.summary.mb_per_second != 0) event.number("mib_per_second", outcome.summary.mb_per_second);
        });
        return;
    }

    write_event(output(), [&](JsonObject& event) {
        event.string("type", "test").string("name", test_case.name).string("event", result_word(outcome.kind));
        if (finished.exec_time) event.decimal("exec_time", seconds(*finished.exec_time));
        // Output is included for any result other than Ok, and for Ok only with show_output; an
        // empty capture is never written. utf8_lossy is needed because JsonObject::string copies
        // bytes that are not UTF-8 as they are.
        if (!finished.output.empty() && (show_output_ || outcome.kind != OutcomeKind::Ok)) {
            event.string("stdout", utf8_lossy(finished.output));
        }
        // Adds the member particular to the outcome: the message of a FailedWithMessage, the
        // ignore reason when there is one, or the reason for a time limit.
        switch (outcome.kind) {
            case OutcomeKind::FailedWithMessage: event.string("message", outcome.message); break;
            case OutcomeKind::Ignored:
                if (test_case.ignore_message) event.string("message", *test_case.ignore_message);
                break;
            case OutcomeKind::TimeLimitExceeded: event.string("reason", "time limit exceeded"); break;
            case OutcomeKind::Ok:
            case OutcomeKind::Failed:
            case OutcomeKind::Measured: break;
        }
    });
}

void JsonReport::on_suite_finished(const RunTally& tally) {
    write_event(output(), [&](JsonObject& event) {
        event.string("type", "suite")
            .string("event", tally.succeeded() ? "ok" : "failed")
            .number("passed", tally.passed)
            .number("failed", tally.failed)
            .number("ignored", tally.ignored)
            .number("measured", tally.measured)
            .number("filtered_out", tally.filtered_out);
        // exec_time is seconds as the shortest decimal, present only when the tally has a time.
        if (tally.exec_time) event.decimal("exec_time", seconds(*tally.exec_time));
    });
}

}  // namespace harness
