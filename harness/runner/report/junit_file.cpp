#include "runner/report/junit_file.h"

#include <algorithm>
#include <chrono>

#include "harness/text.h"
#include "runner/report/time_text.h"
#include "runner/report/xml_writer.h"

namespace harness {
namespace {

// What the case printed: its captured output without the failure report that the case runner
// wrote into it (the last copy, since threads the case started may have printed after it).
std::string printed_only(const CompletedCase& completed) {
    std::string output = completed.output;
    if (completed.failure && !completed.failure->report.empty()) {
        const std::size_t at = output.rfind(completed.failure->report);
        if (at != std::string::npos) output.erase(at, completed.failure->report.size());
    }
    return output;
}

std::string first_line(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

}  // namespace

void JunitFile::add(const CompletedCase& completed) {
    const CaseOutcome& outcome = completed.outcome;
    JunitName name = junit_name(completed.test_case);
    if (completed.test_case.kind == CaseKind::Integration) {
        name.class_name = completed.test_case.group.empty() ? suite_name_ : std::string(completed.test_case.group);
    }
    Collected collected{std::string(completed.test_case.name),
                        std::move(name),
                        outcome.kind,
                        completed.elapsed,
                        printed_only(completed),
                        {},
                        {}};
    const std::string report = completed.failure ? completed.failure->report : std::string();
    switch (outcome.kind) {
        case OutcomeKind::Failed:
            collected.message = completed.failure ? completed.failure->first_line : "the case failed";
            collected.failure_text = report;
            break;
        case OutcomeKind::FailedWithMessage:
            collected.message = first_line(outcome.message);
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
    cases_.push_back(std::move(collected));
}

std::string JunitFile::document(Duration run_time) const {
    std::size_t failures = 0;
    std::size_t skipped = 0;
    for (const Collected& collected : cases_) {
        if (collected.kind == OutcomeKind::Ignored) ++skipped;
        if (collected.kind == OutcomeKind::Failed || collected.kind == OutcomeKind::FailedWithMessage ||
            collected.kind == OutcomeKind::TimeLimitExceeded) {
            ++failures;
        }
    }
    std::vector<const Collected*> in_order;
    for (const Collected& collected : cases_) in_order.push_back(&collected);
    std::stable_sort(in_order.begin(), in_order.end(),
                     [](const Collected* left, const Collected* right) { return left->case_name < right->case_name; });
    const std::string time = seconds_with_milliseconds(run_time);
    std::string text;
    // Indented, and valid UTF-8 whatever the names and messages hold.
    XmlWriter xml(text, {2, true});
    xml.declaration();
    {
        XmlElement suites(xml, "testsuites");
        suites.attribute("name", suite_name_)
            .attribute("tests", cases_.size())
            .attribute("failures", failures)
            .attribute("errors", "0")
            .attribute("time", time);
        XmlElement suite(xml, "testsuite");
        suite.attribute("name", suite_name_)
            .attribute("tests", cases_.size())
            .attribute("failures", failures)
            .attribute("errors", "0")
            .attribute("skipped", skipped)
            .attribute("time", time)
            .attribute("timestamp", timestamp_)
            .end_start_tag();
        for (const Collected* in_place : in_order) {
            const Collected& collected = *in_place;
            XmlElement testcase(xml, "testcase");
            testcase.attribute("classname", collected.name.class_name)
                .attribute("name", collected.name.name)
                .attribute("time", seconds_with_milliseconds(collected.time));
            switch (collected.kind) {
                case OutcomeKind::Failed:
                case OutcomeKind::FailedWithMessage:
                case OutcomeKind::TimeLimitExceeded:
                    XmlElement(xml, "failure")
                        .attribute("message", collected.message)
                        .attribute("type", collected.kind == OutcomeKind::TimeLimitExceeded ? "timeout" : "assert")
                        .text(collected.failure_text);
                    break;
                case OutcomeKind::Ignored: {
                    XmlElement skip(xml, "skipped");
                    if (!collected.message.empty()) skip.attribute("message", collected.message);
                    break;
                }
                case OutcomeKind::Ok:
                case OutcomeKind::Measured: break;
            }
            if (!collected.printed.empty()) XmlElement(xml, "system-out").text(collected.printed);
        }
    }
    return text;
}

std::string junit_timestamp(std::chrono::system_clock::time_point instant) {
    const auto second = std::chrono::floor<std::chrono::seconds>(instant);
    const auto day = std::chrono::floor<std::chrono::days>(second);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss time(second - day);
    const auto two = [](long value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    return std::to_string(static_cast<int>(date.year())) + "-" + two(static_cast<unsigned>(date.month())) + "-" +
           two(static_cast<unsigned>(date.day())) + "T" + two(time.hours().count()) + ":" +
           two(time.minutes().count()) + ":" + two(static_cast<long>(time.seconds().count()));
}

}  // namespace harness
