// The machine-readable reports as their readers see them: every JSON line parsed by jq, every
// JUnit document checked by xmllint and read back by the Python JUnit reader.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness/text.h"
#include "report_reader_run.h"
#include "report_scenarios.h"
#include "runner/report/make_report_formatter.h"

namespace report_test {
namespace {

using namespace harness;
namespace fs = std::filesystem;

// Plays a scenario's script through the formatter for the given format into a string console, with
// settings derived from the script. play must report no error, and the whole report text is
// returned.
std::string report_text(const Scenario& scenario, ReportFormat format) {
    StringConsole console(false);
    const auto writer = make_report_formatter(format, console.output(), settings_for(scenario.script));
    EXPECT_FALSE(play(*writer, scenario.script));
    return console.text();
}

// Only newline-terminated lines are kept: text after the last newline is dropped, and an empty
// text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Every scenario's report in a file of its own, named after the scenario; the paths in
// scenario order.
std::vector<std::string> write_reports(const ScratchDirectory& scratch, ReportFormat format,
                                       std::string_view extension) {
    std::vector<std::string> paths;
    // The paths follow run_scenarios() order, which the tests use to pair reader output with
    // scenarios.
    for (const Scenario& scenario : run_scenarios()) {
        const std::string name = std::string(scenario.name) + "." + std::string(extension);
        paths.push_back(scratch.write(name, report_text(scenario, format)).string());
    }
    return paths;
}

TEST(ReportConsumers, JqParsesEveryJsonLineAndReadsBackNamesAndOutput) {
    // An empty GL_JQ means there is no jq to run, and the test skips rather than fails.
    if (std::string_view(GL_JQ).empty()) GTEST_SKIP() << "jq is not installed (scripts/setup installs it)";
    const ScratchDirectory scratch;
    const std::vector<std::string> paths = write_reports(scratch, ReportFormat::Json, "jsonl");

    // Each line on its own must be one complete JSON object; jq hands back what it read.
    std::vector<std::string> arguments = {GL_JQ, "-R", "-c",
                                          "[input_filename, (fromjson | objects | .type, .name, .stdout)]"};
    // jq reads each line raw and prints one compact array per line: the file name, then type, name
    // and stdout, with null for an absent member. A line that is not valid JSON makes fromjson
    // fail and jq exit non-zero.
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    ASSERT_EQ(run(scratch, arguments, "read"), 0) << scratch.read("read.err");
    ASSERT_EQ(scratch.read("read.err"), "");
    const std::vector<std::string> read_lines = lines_of(scratch.read("read"));

    // read_index runs across all files, because jq prints each file's lines in turn. Each scenario
    // consumes exactly as many lines as its own report has.
    std::size_t read_index = 0;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        const Scenario& scenario = run_scenarios()[index];
        SCOPED_TRACE(std::string(scenario.name));
        std::vector<std::string> names;
        std::string output;
        for (std::size_t line = 0; line < lines_of(report_text(scenario, ReportFormat::Json)).size(); ++line) {
            ASSERT_LT(read_index, read_lines.size());
            const nlohmann::json read = nlohmann::json::parse(read_lines[read_index++]);
            ASSERT_EQ(read[0], paths[index]);
            // Only type "test" events count toward names. Output is gathered from every event
            // whose stdout is a string.
            if (read[1] == "test") names.push_back(read[2]);
            if (read[3].is_string()) output += read[3].get<std::string>();
        }

        // Names come back unescaped: started and result events, and a warning where one came.
        std::vector<std::string> expected_names;
        for (const ScriptedResult& result : scenario.script.results) {
            // A measured result yields one named test event and every other result two, plus one
            // for a running-long warning. Sorting both lists compares counts per name without
            // fixing event order.
            const std::size_t events =
                (result.outcome.kind == OutcomeKind::Measured ? 1 : 2) + (result.running_long ? 1 : 0);
            expected_names.insert(expected_names.end(), events, std::string(result.test_case.name));
        }
        std::sort(names.begin(), names.end());
        std::sort(expected_names.begin(), expected_names.end());
        EXPECT_EQ(names, expected_names);

        // Output members come back as the decoded captured output.
        std::string expected_output;
        for (const ScriptedResult& result : scenario.script.results) {
            if (result.outcome.kind == OutcomeKind::Measured) continue;
            // Output is expected for every non-measured result when the script shows output or the
            // outcome is not ok, decoded as utf8_lossy decodes it.
            if (scenario.script.show_output || result.outcome.kind != OutcomeKind::Ok) {
                expected_output += utf8_lossy(std::string_view(result.output));
            }
        }
        EXPECT_EQ(output, expected_output);
    }
    // Every jq line must be consumed, so no report produced lines beyond its own count.
    EXPECT_EQ(read_index, read_lines.size());
}

TEST(ReportConsumers, XmllintFindsEveryJunitDocumentWellFormed) {
    if (std::string_view(GL_XMLLINT).empty()) GTEST_SKIP() << "xmllint is not installed (scripts/setup installs it)";
    const ScratchDirectory scratch;
    std::vector<std::string> arguments = {GL_XMLLINT, "--noout"};
    for (const std::string& path : write_reports(scratch, ReportFormat::Junit, "xml")) arguments.push_back(path);
    // Only well-formedness is checked here, without a schema.
    EXPECT_EQ(run(scratch, arguments, "lint"), 0);
    EXPECT_EQ(scratch.read("lint.err"), "");
}

// Prints one JSON line per file. Each suite carries its counts, and each case its classname, name,
// time, system_out and results written as TypeName:type. A result with no type gets an empty
// suffix.
constexpr std::string_view junit_reader_script = R"(
import json, sys
from junitparser import JUnitXml
for path in sys.argv[1:]:
    suites = []
    for suite in JUnitXml.fromfile(path):
        cases = []
        for case in suite:
            results = [type(result).__name__ + ":" + (result.type or "") for result in case.result]
            cases.append({"classname": case.classname, "name": case.name, "time": case.time,
                          "results": results, "system_out": case.system_out})
        suites.append({"tests": suite.tests, "failures": suite.failures, "errors": suite.errors,
                       "skipped": suite.skipped, "cases": cases})
    print(json.dumps(suites))
)";

TEST(ReportConsumers, JunitReaderReadsBackCountsCasesAndOutput) {
    if (std::string_view(GL_JUNIT_PYTHON).empty()) {
        GTEST_SKIP() << "no python3 with junitparser (scripts/setup installs python3-junitparser)";
    }
    const ScratchDirectory scratch;
    // The script is written into the scratch directory and passed first, followed by every report
    // path in scenario order.
    std::vector<std::string> arguments = {GL_JUNIT_PYTHON,
                                          scratch.write("read_junit.py", std::string(junit_reader_script)).string()};
    for (const std::string& path : write_reports(scratch, ReportFormat::Junit, "xml")) arguments.push_back(path);
    ASSERT_EQ(run(scratch, arguments, "read"), 0) << scratch.read("read.err");
    const std::vector<std::string> documents = lines_of(scratch.read("read"));
    ASSERT_EQ(documents.size(), run_scenarios().size());

    for (std::size_t index = 0; index < documents.size(); ++index) {
        const Scenario& scenario = run_scenarios()[index];
        SCOPED_TRACE(std::string(scenario.name));
        const nlohmann::json suites = nlohmann::json::parse(documents[index]);
        ASSERT_EQ(suites.size(), 1u);
        const nlohmann::json& suite = suites[0];

        // Expected counts come from the tally the script ends with, and errors must stay zero.
        const RunTally tally = final_tally(scenario.script);
        EXPECT_EQ(suite["tests"], tally.total);
        EXPECT_EQ(suite["failures"], tally.failed);
        EXPECT_EQ(suite["errors"], 0);
        EXPECT_EQ(suite["skipped"], tally.ignored);

        const nlohmann::json& cases = suite["cases"];
        std::size_t case_index = 0;
        for (const ScriptedResult& result : scenario.script.results) {
            // The document must list exactly the non-ignored results in script order, as the final
            // count check confirms.
            if (result.outcome.kind == OutcomeKind::Ignored) continue;
            ASSERT_LT(case_index, cases.size());
            const nlohmann::json& read = cases[case_index++];
            SCOPED_TRACE(std::string(result.test_case.name));
            if (result.outcome.kind != OutcomeKind::Measured) {
                // A result without an exec time must read as zero seconds. Measured results are
                // not checked for time.
                const double seconds =
                    result.exec_time ? std::chrono::duration<double>(*result.exec_time).count() : 0.0;
                EXPECT_DOUBLE_EQ(read["time"].get<double>(), seconds);
            }
            switch (result.outcome.kind) {
                case OutcomeKind::Ok:
                case OutcomeKind::Measured: EXPECT_TRUE(read["results"].empty()); break;
                case OutcomeKind::Failed:
                case OutcomeKind::FailedWithMessage:
                    // Both failing kinds map to a Failure of type assert and a timeout to a
                    // Failure of type timeout, so none of them becomes an error.
                    EXPECT_EQ(read["results"], nlohmann::json::array({"Failure:assert"}));
                    break;
                case OutcomeKind::TimeLimitExceeded:
                    EXPECT_EQ(read["results"], nlohmann::json::array({"Failure:timeout"}));
                    break;
                case OutcomeKind::Ignored: break;
            }
            // Output is expected only when it is non-empty and the case failed, or passed while
            // the script shows output. A timed-out case's output must therefore be absent.
            const bool output_shown =
                !result.output.empty() &&
                (result.outcome.kind == OutcomeKind::Failed || result.outcome.kind == OutcomeKind::FailedWithMessage ||
                 (result.outcome.kind == OutcomeKind::Ok && scenario.script.show_output));
            // Output that XML cannot carry as it is (control characters, carriage returns that
            // readers normalise, ill-formed UTF-8) is compared by the golden files instead.
            if (output_shown && is_valid_utf8(result.output) &&
                result.output.find_first_of("\x1b\x01\r") == std::string::npos) {
                EXPECT_EQ(read["system_out"], result.output);
            } else if (!output_shown) {
                EXPECT_TRUE(read["system_out"].is_null());
            }
        }
        EXPECT_EQ(case_index, cases.size());
    }
}

}  // namespace
}  // namespace report_test
