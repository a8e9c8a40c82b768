// The machine-readable reports as their readers see them: every JSON line parsed by jq, every
// JUnit document checked by xmllint and read back by the Python JUnit reader.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "harness/report/report_formatter.h"
#include "harness/text.h"
#include "report_scenarios.h"

namespace report_test {
namespace {

using namespace harness;
namespace fs = std::filesystem;

// A fresh directory of the test's own, removed with everything in it.
class ScratchDirectory {
public:
    // The name joins two random draws under the system's temporary directory; create_directories
    // throws if the directory cannot be made.
    ScratchDirectory() {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("gl_report_tests_" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~ScratchDirectory() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // Copies are deleted so that two objects never remove the same directory.
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    fs::path write(const std::string& name, const std::string& contents) const {
        const fs::path file = path_ / name;
        // Binary mode writes the bytes unchanged, with no newline translation; a file of the same
        // name, as each scenario's report is, gets overwritten.
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }
    std::string read(const std::string& name) const {
        // Reads the whole file; a file that cannot be opened yields an empty string.
        std::ifstream file(path_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Runs a program with arguments (each single-quoted; none of ours holds a quote), its standard
// output into a file of the scratch directory. Returns the exit status.
int run(const ScratchDirectory& scratch, std::initializer_list<std::string> arguments, const std::string& stdout_name) {
    std::string command;
    // For example {"jq", "-c"} with "out" gives "'jq' '-c' > '<scratch>/out' 2>&1", so error
    // messages land in the same file the failing assertion prints.
    for (const std::string& argument : arguments) command += "'" + argument + "' ";
    command += "> '" + (scratch.path() / stdout_name).string() + "' 2>&1";
    // The status is std::system's, zero when the command succeeded.
    return std::system(command.c_str());
}

std::string report_text(const Scenario& scenario, ReportFormat format) {
    StringConsole console(false);
    // The scenario's script is played through a writer of the requested format into an in-memory
    // console, and the console's text is the report.
    const auto writer = make_report_formatter(format, console.output(), settings_for(scenario.script, false));
    EXPECT_TRUE(play(*writer, scenario.script).has_value());
    return console.text();
}

std::size_t line_count(const std::string& text) {
    // Counts newline characters, so a last line without one is not counted: "a\nb" gives 1.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(ReportConsumers, JqParsesEveryJsonLineAndReadsBackNamesAndOutput) {
    // An empty jq path skips the test instead of failing it.
    if (std::string_view(GL_JQ).empty()) GTEST_SKIP() << "jq is not installed (scripts/setup installs it)";
    const ScratchDirectory scratch;
    for (const Scenario& scenario : run_scenarios()) {
        SCOPED_TRACE(std::string(scenario.name));
        const std::string text = report_text(scenario, ReportFormat::Json);
        const fs::path file = scratch.write("report.jsonl", text);

        // Each line on its own must be one complete JSON object.
        ASSERT_EQ(run(scratch, {GL_JQ, "-R", "-c", "fromjson | objects", file.string()}, "objects"), 0)
            << scratch.read("objects");
        // With -R each raw line goes through fromjson, and -c prints each object on one line, so
        // the counts match only when every line parsed to an object.
        EXPECT_EQ(line_count(scratch.read("objects")), line_count(text));

        // Names come back unescaped, one per test event.
        ASSERT_EQ(run(scratch, {GL_JQ, "-R", "-j", "fromjson | select(.type == \"test\") | .name, \"\\u0000\"",
                                file.string()},
                      "names"),
                  0);
        // jq -j writes each name with a NUL after it and no newline, so names holding newlines
        // still come apart cleanly.
        std::string expected_names;
        constexpr std::size_t events_per_case = 2;  // started and result
        for (const ScriptedResult& result : scenario.script.results) {
            // Each case gives a started and a result event, plus one more when it timed out; a
            // measured case skips event 1. A timed-out case thus expects three names, a measured
            // one only one.
            for (std::size_t event = 0; event < events_per_case + (result.timed_out ? 1 : 0); ++event) {
                if (result.outcome.kind == OutcomeKind::Measured && event == 1) continue;
                expected_names += std::string(result.test_case.name) + '\0';
            }
        }
        const std::string names = scratch.read("names");
        // Sorting makes the comparison independent of event order; text after the last NUL would
        // be dropped, but every expected name ends with one.
        auto split = [](const std::string& joined) {
            std::vector<std::string> parts;
            std::string part;
            for (const char character : joined) {
                if (character == '\0') {
                    parts.push_back(part);
                    part.clear();
                } else {
                    part += character;
                }
            }
            std::sort(parts.begin(), parts.end());
            return parts;
        };
        EXPECT_EQ(split(names), split(expected_names));

        // Output members come back as the decoded captured output.
        ASSERT_EQ(run(scratch, {GL_JQ, "-R", "-j", "fromjson | .stdout // empty", file.string()}, "stdout"), 0);
        std::string expected_output;
        for (const ScriptedResult& result : scenario.script.results) {
            // Measured cases contribute no output; others do when the script shows output or the
            // outcome is not Ok.
            if (result.outcome.kind == OutcomeKind::Measured) continue;
            if (scenario.script.show_output || result.outcome.kind != OutcomeKind::Ok) {
                expected_output += utf8_lossy(std::string_view(result.output));
            }
        }
        EXPECT_EQ(scratch.read("stdout"), expected_output);
    }
}

TEST(ReportConsumers, XmllintFindsEveryJunitDocumentWellFormed) {
    // An empty xmllint path skips the test.
    if (std::string_view(GL_XMLLINT).empty()) GTEST_SKIP() << "xmllint is not installed (scripts/setup installs it)";
    const ScratchDirectory scratch;
    for (const Scenario& scenario : run_scenarios()) {
        SCOPED_TRACE(std::string(scenario.name));
        const fs::path file = scratch.write("report.xml", report_text(scenario, ReportFormat::Junit));
        // With --noout xmllint prints only problems and exits nonzero on a malformed document.
        EXPECT_EQ(run(scratch, {GL_XMLLINT, "--noout", file.string()}, "lint"), 0) << scratch.read("lint");
    }
}

// Prints one JSON array of suites; each result becomes its class name and type, e.g. a Failure of
// type assert gives "Failure:assert", and one without a type gives "Failure:".
constexpr std::string_view junit_reader_script = R"(
import json, sys
from junitparser import JUnitXml, Failure, Skipped
xml = JUnitXml.fromfile(sys.argv[1])
suites = []
for suite in xml:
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
    // The reader script is written once and reused for every scenario.
    const fs::path reader = scratch.write("read_junit.py", std::string(junit_reader_script));
    for (const Scenario& scenario : run_scenarios()) {
        SCOPED_TRACE(std::string(scenario.name));
        const fs::path file = scratch.write("report.xml", report_text(scenario, ReportFormat::Junit));
        ASSERT_EQ(run(scratch, {GL_JUNIT_PYTHON, reader.string(), file.string()}, "read"), 0) << scratch.read("read");
        const nlohmann::json suites = nlohmann::json::parse(scratch.read("read"));
        // Each report must read back as exactly one suite.
        ASSERT_EQ(suites.size(), 1u);
        const nlohmann::json& suite = suites[0];

        const RunTally tally = final_tally(scenario.script);
        EXPECT_EQ(suite["tests"], tally.total);
        EXPECT_EQ(suite["failures"], tally.failed);
        // Errors are expected to be zero in every scenario; failures and skipped follow the
        // script's final tally.
        EXPECT_EQ(suite["errors"], 0);
        EXPECT_EQ(suite["skipped"], tally.ignored);

        const nlohmann::json& cases = suite["cases"];
        // Read-back cases follow the script's results in order, so case_index walks them in step.
        std::size_t case_index = 0;
        for (const ScriptedResult& result : scenario.script.results) {
            // Ignored results are skipped before the index advances, so they have no entry in the
            // cases list compared here.
            if (result.outcome.kind == OutcomeKind::Ignored) continue;
            ASSERT_LT(case_index, cases.size());
            const nlohmann::json& read = cases[case_index++];
            SCOPED_TRACE(std::string(result.test_case.name));
            // A result without an execution time is expected as 0 seconds; measured cases' times
            // are not compared.
            const double seconds = result.exec_time ? std::chrono::duration<double>(*result.exec_time).count() : 0.0;
            if (result.outcome.kind != OutcomeKind::Measured) {
                EXPECT_DOUBLE_EQ(read["time"].get<double>(), seconds);
            }
            switch (result.outcome.kind) {
                case OutcomeKind::Ok:
                case OutcomeKind::Measured:
                    EXPECT_TRUE(read["results"].empty());
                    break;
                case OutcomeKind::Failed:
                case OutcomeKind::FailedWithMessage:
                    EXPECT_EQ(read["results"], nlohmann::json::array({"Failure:assert"}));
                    break;
                case OutcomeKind::TimeLimitExceeded:
                    EXPECT_EQ(read["results"], nlohmann::json::array({"Failure:timeout"}));
                    break;
                case OutcomeKind::Ignored:
                    break;
            }
            // Output is expected only when non-empty and the case failed, or passed with output
            // shown; timeouts and measured cases never carry it.
            const bool output_shown = !result.output.empty() &&
                                      (result.outcome.kind == OutcomeKind::Failed ||
                                       result.outcome.kind == OutcomeKind::FailedWithMessage ||
                                       (result.outcome.kind == OutcomeKind::Ok && scenario.script.show_output));
            // Exact comparison only for valid UTF-8 without ESC, \x01 or CR; shown output with
            // such bytes is not compared at all.
            if (output_shown && is_valid_utf8(result.output) &&
                result.output.find_first_of("\x1b\x01\r") == std::string::npos) {
                EXPECT_EQ(read["system_out"], result.output);
            } else if (!output_shown) {
                EXPECT_TRUE(read["system_out"].is_null());
            }
        }
        // No cases beyond those matched above may appear.
        EXPECT_EQ(case_index, cases.size());
    }
}

}  // namespace
}  // namespace report_test
