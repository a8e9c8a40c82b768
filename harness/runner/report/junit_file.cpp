/*
 * Builds a whole JUnit XML document from the finished cases of a run. collect first reduces each
 * case to a Collected record holding its class and case names, outcome, time, printed output and
 * failure texts. The totals are counted over those records, which are then written in name order
 * through the XML writer, inside one testsuites and one testsuite element. junit_name maps a case
 * onto a class and a name by its kind, and junit_timestamp formats an instant as a calendar date
 * and time to the second.
 */
#include "runner/report/junit_file.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "harness/text.h"
#include "runner/report/time_text.h"
#include "runner/report/xml_writer.h"

namespace harness {
namespace {

// The parts between occurrences of `separator`, which is not empty; empty parts included:
// split("a::b::", "::") gives "a", "b" and "".
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t found = text.find(separator); found != std::string_view::npos;
         found = text.find(separator, start)) {
        parts.push_back(text.substr(start, found - start));
        // Searching again after the whole separator means overlapping matches are not found twice:
        // "a:::b" split on "::" gives "a" and ":b".
        start = found + separator.size();
    }
    // The tail is always added, so text without the separator gives one part, and empty text gives
    // one empty part.
    parts.push_back(text.substr(start));
    return parts;
}

std::string joined(std::span<const std::string_view> parts, std::string_view separator) {
    std::string text;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        // A separator goes only between parts: "a" and "b" give "a::b".
        if (index != 0) text += separator;
        text += parts[index];
    }
    return text;
}

// What the case printed: its captured output without the failure report that the case runner
// wrote into it (the last copy, since threads the case started may have printed after it).
std::string printed_only(const CompletedCase& completed) {
    std::string output = completed.output;
    if (completed.failure && !completed.failure->report.empty()) {
        // If the report is not found in the output, the output is kept whole.
        const std::size_t at = output.rfind(completed.failure->report);
        if (at != std::string::npos) output.erase(at, completed.failure->report.size());
    }
    return output;
}

// find returns npos when there is no line break, and substr clamps it, so the whole text is kept.
std::string first_line(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

// What the document says of one finished case.
struct Collected {
    std::string_view case_name;
    JunitName name;
    OutcomeKind kind;
    bool failed;
    Duration time;
    std::string printed;       // what the case printed, without its failure report
    std::string message;       // failure or skip message
    std::string failure_text;  // the failure's whole text
};

Collected collect(const CompletedCase& completed, const std::string& suite_name) {
    const CaseOutcome& outcome = completed.outcome;
    JunitName name = junit_name(completed.test_case);
    if (completed.test_case.kind == CaseKind::Integration) {
        // An integration case takes its group as the class, or the suite name when the group is
        // empty, in place of the class from junit_name.
        name.class_name = completed.test_case.group.empty() ? suite_name : std::string(completed.test_case.group);
    }
    // failed comes from is_failure and decides both the failure element and the failures count;
    // only the kind decides skipped.
    Collected collected{completed.test_case.name, std::move(name),         outcome.kind, outcome.is_failure(),
                        completed.elapsed,        printed_only(completed), {},           {}};
    // A copy, empty when the case has no failure record, so the branches below can append to it as
    // they are.
    const std::string report = completed.failure ? completed.failure->report : std::string();
    switch (outcome.kind) {
        case OutcomeKind::Failed:
            // A plain Failed without a failure record falls back to a fixed message.
            collected.message = completed.failure ? completed.failure->first_line : "the case failed";
            collected.failure_text = report;
            break;
        case OutcomeKind::FailedWithMessage:
            collected.message = first_line(outcome.message);
            // The case runner's report comes first, then the whole message with a closing line
            // feed; the message attribute gets only its first line.
            collected.failure_text = report + outcome.message + "\n";
            break;
        case OutcomeKind::TimeLimitExceeded:
            collected.message = "time limit exceeded";
            collected.failure_text =
                "the case ran for " + case_time_text(completed.elapsed) + ", at or over its critical time\n";
            break;
        case OutcomeKind::Ignored:
            collected.message = std::string(completed.test_case.ignore_message.value_or(""));
            break;
        case OutcomeKind::Ok:
        case OutcomeKind::Measured: break;
    }
    return collected;
}

}  // namespace

JunitName junit_name(const TestCase& test_case) {
    const std::string_view name = test_case.name;
    switch (test_case.kind) {
        case CaseKind::Integration: return {"integration", std::string(name)};
        case CaseKind::Unit: {
            const std::vector<std::string_view> segments = split(name, "::");
            // A name with no "::" goes under the shared top-level class.
            if (segments.size() == 1) return {std::string(junit_top_level_class), std::string(name)};
            // Every segment but the last forms the class: "a::b::c" gives class "a::b" and name
            // "c", and "a::" gives class "a" and an empty name.
            return {joined(std::span(segments).first(segments.size() - 1), "::"), std::string(segments.back())};
        }
        case CaseKind::Documentation: {
            // "{path} - {item}". A name without the separator keeps the whole name under the
            // kind's own class rather than stopping the report.
            const std::size_t separator = name.find(" - ");
            if (separator == std::string_view::npos) {
                return {"documentation", std::string(trim_unicode_whitespace(name))};
            }
            // Only the first " - " splits, and + 3 skips it: "p - i - j" gives class "p" and name
            // "i - j", each side trimmed.
            return {std::string(trim_unicode_whitespace(name.substr(0, separator))),
                    std::string(trim_unicode_whitespace(name.substr(separator + 3)))};
        }
        // Unknown falls through to the generic class below.
        case CaseKind::Unknown: break;
    }
    return {"unknown", std::string(name)};
}

std::string junit_file_document(const JunitFileHeading& heading, std::span<const CompletedCase> cases,
                                Duration run_time) {
    std::vector<Collected> collected_cases;
    collected_cases.reserve(cases.size());
    for (const CompletedCase& completed : cases) collected_cases.push_back(collect(completed, heading.suite_name));
    // The totals go into the root attributes before any case is written, which is why every case
    // is collected first.
    std::size_t failures = 0;
    std::size_t skipped = 0;
    for (const Collected& collected : collected_cases) {
        if (collected.kind == OutcomeKind::Ignored) ++skipped;
        if (collected.failed) ++failures;
    }
    std::vector<const Collected*> in_order;
    for (const Collected& collected : collected_cases) in_order.push_back(&collected);
    // Sorted by the bytes of the full case name; stable_sort keeps cases with equal names in the
    // order they finished.
    std::stable_sort(in_order.begin(), in_order.end(),
                     [](const Collected* left, const Collected* right) { return left->case_name < right->case_name; });
    // The same run-time text goes into both the testsuites and the testsuite element.
    const std::string time = seconds_with_milliseconds(run_time);
    std::string text;
    // Indented, and valid UTF-8 whatever the names and messages hold.
    XmlWriter xml(text, {2, true});
    xml.declaration();
    {
        XmlElement suites(xml, "testsuites");
        suites.attribute("name", heading.suite_name)
            .attribute("tests", cases.size())
            .attribute("failures", failures)
            .attribute("errors", "0")
            .attribute("time", time);
        XmlElement suite(xml, "testsuite");
        suite.attribute("name", heading.suite_name)
            .attribute("tests", cases.size())
            .attribute("failures", failures)
            .attribute("errors", "0")
            .attribute("skipped", skipped)
            .attribute("time", time)
            .attribute("timestamp", heading.timestamp)
            .end_start_tag();
        // The cases are written in name order, while the totals above are taken over the same
        // records in any order.
        for (const Collected* in_place : in_order) {
            const Collected& collected = *in_place;
            XmlElement testcase(xml, "testcase");
            testcase.attribute("classname", collected.name.class_name)
                .attribute("name", collected.name.name)
                .attribute("time", seconds_with_milliseconds(collected.time));
            if (collected.failed) {
                // A temporary element that ends with this statement, after its text; the type is
                // "timeout" for a time limit and "assert" for every other failure.
                XmlElement(xml, "failure")
                    .attribute("message", collected.message)
                    .attribute("type", collected.kind == OutcomeKind::TimeLimitExceeded ? "timeout" : "assert")
                    .text(collected.failure_text);
            } else if (collected.kind == OutcomeKind::Ignored) {
                XmlElement skip(xml, "skipped");
                // A skipped case without a reason gets no message attribute at all.
                if (!collected.message.empty()) skip.attribute("message", collected.message);
            }
            // system-out appears only when the case printed something beyond its failure report.
            if (!collected.printed.empty()) XmlElement(xml, "system-out").text(collected.printed);
        }
    }
    return text;
}

std::string junit_timestamp(std::chrono::system_clock::time_point instant) {
    // The instant is floored to whole seconds and then to the day, so the time of day is the
    // remainder and the text has no fraction and no zone suffix.
    const auto second = std::chrono::floor<std::chrono::seconds>(instant);
    const auto day = std::chrono::floor<std::chrono::days>(second);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss time(second - day);
    // Pads to two digits: 7 gives "07", and 12 stays "12".
    const auto two = [](long value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    return std::to_string(static_cast<int>(date.year())) + "-" + two(static_cast<unsigned>(date.month())) + "-" +
           two(static_cast<unsigned>(date.day())) + "T" + two(time.hours().count()) + ":" +
           two(time.minutes().count()) + ":" + two(static_cast<long>(time.seconds().count()));
}

}  // namespace harness
