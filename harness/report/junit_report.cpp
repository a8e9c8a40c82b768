/*
 * Collects every finished case in results_ and writes the JUnit document only when the suite
 * finishes, because the opening testsuite element needs the failure, total and skipped counts.
 * on_suite_started clears earlier results and writes the XML declaration. on_suite_finished writes
 * the suite opening, one element per result in the order the cases finished, then the closing tags
 * with the document's only line break, and clears results_. junit_name picks each element's class
 * and name from the case's kind. A write error stops the document where it is and leaves results_
 * uncleared until the next suite starts.
 */
#include "harness/report/junit_report.h"

#include <span>

#include "harness/report/escape.h"
#include "harness/report/time_text.h"
#include "harness/text.h"

namespace harness {
namespace {

// Splits at every occurrence of the separator.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Each search resumes just past the previous match. "a::b::c" gives "a", "b" and "c", "a::"
    // gives "a" and "", and an empty text gives one empty part.
    for (std::size_t found = text.find(separator); found != std::string_view::npos;
         found = text.find(separator, start)) {
        parts.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The inverse of split: the separator goes between parts only, never before the first part or
// after the last.
std::string joined(std::span<const std::string_view> parts, std::string_view separator) {
    std::string text;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index != 0) text += separator;
        text += parts[index];
    }
    return text;
}

// The leading space lets attributes be appended directly after a tag name, and the value is
// escaped for a double-quoted attribute.
std::string attribute(std::string_view key, std::string_view value) {
    return " " + std::string(key) + "=\"" + xml_attribute_escaped(value) + "\"";
}

// The tag is left unclosed so each caller can end it with "/>" or with ">" and children.
std::string testcase_open(const JunitName& name, std::string_view time) {
    return "<testcase" + attribute("classname", name.class_name) + attribute("name", name.name) +
           attribute("time", time);
}

}  // namespace

JunitName junit_name(const TestCase& test_case) {
    const std::string_view name = test_case.name;
    switch (test_case.kind) {
        case CaseKind::Integration:
            return {"integration", std::string(name)};
        case CaseKind::Unit: {
            // "mod::sub::check" gives class "mod::sub" and name "check", while a name with no "::"
            // goes under the top-level class. A trailing "::" leaves an empty name.
            const std::vector<std::string_view> segments = split(name, "::");
            if (segments.size() == 1) return {std::string(junit_top_level_class), std::string(name)};
            return {joined(std::span(segments).first(segments.size() - 1), "::"),
                    std::string(segments.back())};
        }
        case CaseKind::Documentation: {
            // "{path} - {item}". A name without the separator keeps the whole name under the
            // kind's own class rather than stopping the report.
            const std::size_t separator = name.find(" - ");
            if (separator == std::string_view::npos) {
                return {"documentation", std::string(trim_unicode_whitespace(name))};
            }
            return {std::string(trim_unicode_whitespace(name.substr(0, separator))),
                    std::string(trim_unicode_whitespace(name.substr(separator + 3)))};
        }
        case CaseKind::Unknown:
            break;
    }
    // Unknown, and any value outside the listed enumerators, lands here with the whole name.
    return {"unknown", std::string(name)};
}

std::error_code JunitReport::on_discovery_started() { return {}; }

std::error_code JunitReport::on_case_discovered(const TestCase&, std::string_view) { return {}; }

std::error_code JunitReport::on_discovery_completed(const DiscoveryCounts&) { return {}; }

std::error_code JunitReport::on_suite_started(std::size_t, std::optional<std::uint64_t>) {
    // A second suite starts from an empty collection. The declaration has no line break, so the
    // whole document shares one line.
    results_.clear();
    return output_.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

std::error_code JunitReport::on_case_started(const TestCase&) { return {}; }

std::error_code JunitReport::on_case_timeout(const TestCase&) { return {}; }

std::error_code JunitReport::on_case_finished(const TestCase& test_case, const CaseOutcome& outcome,
                                              std::optional<Duration> exec_time, std::string_view output,
                                              const RunTally&) {
    // A missing time is stored as zero, so the element shows time="0". The output is copied
    // because the view is not held past this call.
    results_.push_back({test_case, outcome, exec_time.value_or(Duration::zero()), std::string(output)});
    return {};
}

std::error_code JunitReport::on_suite_finished(const RunTally& tally) {
    // errors is always "0", tests comes from tally.total, and skipped comes from tally.ignored.
    std::string head = "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
                       std::to_string(tally.failed) + "\" tests=\"" + std::to_string(tally.total) +
                       "\" skipped=\"" + std::to_string(tally.ignored) + "\" >";
    if (auto error = output_.write(head)) return error;

    for (const Collected& result : results_) {
        const JunitName name = junit_name(result.test_case);
        const std::string time = shortest_decimal(seconds(result.exec_time));
        std::string element;
        switch (result.outcome.kind) {
            case OutcomeKind::Ok:
                element = testcase_open(name, time);
                // A passing case gets system-out only when show_output is set and there is output.
                // Failures below include non-empty output regardless of show_output.
                if (result.output.empty() || !show_output_) {
                    element += "/>";
                } else {
                    element += "><system-out>" + cdata_wrapped(result.output) + "</system-out></testcase>";
                }
                break;
            case OutcomeKind::Failed:
            case OutcomeKind::FailedWithMessage:
                element = testcase_open(name, time) + ">";
                if (result.outcome.kind == OutcomeKind::Failed) {
                    element += "<failure type=\"assert\"/>";
                } else {
                    element += "<failure" + attribute("message", result.outcome.message) + " type=\"assert\"/>";
                }
                if (!result.output.empty()) {
                    element += "<system-out>" + cdata_wrapped(result.output) + "</system-out>";
                }
                element += "</testcase>";
                break;
            case OutcomeKind::TimeLimitExceeded:
                // A timeout carries no output, even when the case printed some.
                element = testcase_open(name, time) + "><failure type=\"timeout\"/></testcase>";
                break;
            case OutcomeKind::Measured: {
                // A benchmark is set apart by the "benchmark::" prefix on its class, and its time
                // attribute is the summary's sum rather than the case's exec time.
                JunitName bench_name = name;
                bench_name.class_name = "benchmark::" + bench_name.class_name;
                element = testcase_open(bench_name, shortest_decimal(result.outcome.summary.sum)) + " />";
                break;
            }
            case OutcomeKind::Ignored:
                // Ignored cases write no element and appear only in the skipped count.
                break;
        }
        if (element.empty()) continue;
        if (auto error = output_.write(element)) return error;
    }

    if (auto error = output_.write("<system-out/><system-err/></testsuite></testsuites>\n")) return error;
    results_.clear();
    return {};
}

}  // namespace harness
