#include "runner/report/junit_report.h"

#include <span>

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
        start = found + separator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::string joined(std::span<const std::string_view> parts, std::string_view separator) {
    std::string text;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index != 0) text += separator;
        text += parts[index];
    }
    return text;
}

// A one-line document whose attribute values keep their bytes as they are.
constexpr XmlLayout one_line{0, false};

void add_testcase_attributes(XmlElement& testcase, const JunitName& name, std::string_view time) {
    testcase.attribute("classname", name.class_name).attribute("name", name.name).attribute("time", time);
}

// The testcase element of a result, or nothing for an ignored case; whether it wrote one.
bool write_testcase(XmlWriter& xml, const CompletedCase& result, bool show_output) {
    const CaseOutcome& outcome = result.outcome;
    if (outcome.kind == OutcomeKind::Ignored) return false;
    XmlElement testcase(xml, "testcase");
    JunitName name = junit_name(result.test_case);
    if (outcome.kind == OutcomeKind::Measured) {
        name.class_name = "benchmark::" + name.class_name;
        add_testcase_attributes(testcase, name, shortest_decimal(outcome.summary.sum));
        testcase.space_before_tag_end();
        return true;
    }
    add_testcase_attributes(testcase, name, shortest_decimal(seconds(result.exec_time.value_or(Duration::zero()))));
    bool output_shown = false;
    switch (outcome.kind) {
        case OutcomeKind::Ok: output_shown = show_output; break;
        case OutcomeKind::Failed:
        case OutcomeKind::FailedWithMessage: {
            XmlElement failure(xml, "failure");
            if (outcome.kind == OutcomeKind::FailedWithMessage) failure.attribute("message", outcome.message);
            failure.attribute("type", "assert");
            output_shown = true;
            break;
        }
        case OutcomeKind::TimeLimitExceeded: XmlElement(xml, "failure").attribute("type", "timeout"); break;
        case OutcomeKind::Ignored:
        case OutcomeKind::Measured: break;
    }
    if (output_shown && !result.output.empty()) XmlElement(xml, "system-out").cdata(result.output);
    return true;
}

}  // namespace

JunitName junit_name(const TestCase& test_case) {
    const std::string_view name = test_case.name;
    switch (test_case.kind) {
        case CaseKind::Integration: return {"integration", std::string(name)};
        case CaseKind::Unit: {
            const std::vector<std::string_view> segments = split(name, "::");
            if (segments.size() == 1) return {std::string(junit_top_level_class), std::string(name)};
            return {joined(std::span(segments).first(segments.size() - 1), "::"), std::string(segments.back())};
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
        case CaseKind::Unknown: break;
    }
    return {"unknown", std::string(name)};
}

void JunitReport::on_suite_started(std::size_t, std::optional<std::uint64_t>) {
    results_.clear();
    std::string declaration;
    XmlWriter(declaration, one_line).declaration();
    output().write(declaration);
}

void JunitReport::on_case_finished(const CompletedCase& finished) { results_.push_back(finished); }

void JunitReport::on_suite_finished(const RunTally& tally) {
    // Each piece goes to the output as soon as it is complete.
    std::string piece;
    const auto write_piece = [&] {
        output().write(piece);
        piece.clear();
    };
    XmlWriter xml(piece, one_line);
    {
        XmlElement suites(xml, "testsuites");
        XmlElement suite(xml, "testsuite");
        suite.attribute("name", "test")
            .attribute("package", "test")
            .attribute("id", "0")
            .attribute("errors", "0")
            .attribute("failures", tally.failed)
            .attribute("tests", tally.total)
            .attribute("skipped", tally.ignored)
            .space_before_tag_end()
            .end_start_tag();
        write_piece();
        for (const CompletedCase& result : results_) {
            if (write_testcase(xml, result, show_output_)) write_piece();
        }
        XmlElement(xml, "system-out");
        XmlElement(xml, "system-err");
    }
    piece += '\n';
    write_piece();
    results_.clear();
}

}  // namespace harness
