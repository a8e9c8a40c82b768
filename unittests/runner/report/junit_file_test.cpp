// The JUnit file: its document for fixed scripts of finished cases against golden files, the
// same documents as a schema checker and the Python JUnit reader see them, its timestamp, and the
// JUnit writer that writes it whole.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "harness/extend/cleanup.h"
#include "harness/path_text.h"
#include "report_reader_run.h"
#include "report_script.h"
#include "runner/report/junit_file.h"
#include "runner/report/junit_report.h"

namespace report_test {
namespace {

using namespace harness;
namespace fs = std::filesystem;

// A suite case marked as a unit case. The document files it under the path of its name rather than
// the suite, so module::a_case gets classname module.
TestCase unit_case(std::string_view name) {
    TestCase test_case = suite_case(name);
    test_case.kind = CaseKind::Unit;
    return test_case;
}

// Wraps a case and its outcome as a CompletedCase with index 0 and the member after the outcome
// left empty. Output and failure text default to empty and absent.
CompletedCase finished(const TestCase& test_case, CaseOutcome outcome, Duration elapsed, std::string output = {},
                       std::optional<CaseFailureText> failure = std::nullopt) {
    return {0, test_case, std::move(outcome), std::nullopt, std::move(output), elapsed, std::move(failure)};
}

// The failure report as the case runner writes it into the captured output.
CaseFailureText failure_text(std::string_view name, std::string_view message) {
    // The report is a newline, a thread header naming the case and a fixed source location, then
    // the whole message. The failure's first line is the message up to its first newline, so a
    // two-line message keeps only its first line there.
    const std::string report = "\nthread '" + std::string(name) +
                               "' (4242) panicked at tests\\golden_live.cpp:81:5:\n" + std::string(message) + "\n";
    return {std::string(message.substr(0, message.find('\n'))), report};
}

// The output is what the case printed followed by the whole report. The Python reader test relies
// on this shape when it cuts report.size() bytes off the end to recover the printed part.
CompletedCase failed_check(const TestCase& test_case, Duration elapsed, std::string printed, std::string_view message) {
    CaseFailureText failure = failure_text(test_case.name, message);
    return finished(test_case, CaseOutcome::failed(), elapsed, printed + failure.report, failure);
}

// The finished cases in the order they finished, and the whole run's time, which becomes the
// suite's time.
struct JunitFileScenario {
    std::string_view name;
    std::vector<CompletedCase> cases;
    Duration run_time;
};

// An ignored suite case. An absent message covers an ignore given with no reason.
TestCase ignored_with(std::string_view name, std::optional<std::string_view> message) {
    TestCase test_case = suite_case(name);
    test_case.ignore = true;
    test_case.ignore_message = message;
    return test_case;
}

const std::vector<JunitFileScenario>& scenarios() {
    // Built once and returned by reference, so the order is fixed: the writer tests take index 0,
    // and the reader test finds the escaped scenario at index 2. Golden files are named
    // junit_file_<name>.xml. The failures scenario mixes failed, failed-with-message, time-limit,
    // ignored (with and without a message) and ok outcomes. escaped puts markup, a control byte, a
    // NUL, a stray \xFF, ]]> and <? into names, messages and output.
    static const std::vector<JunitFileScenario> made = {
        {"passing",
         {finished(suite_case("golden_list_empty"), CaseOutcome::ok(), 12ms),
          finished(suite_case("fork_no_context_exits_1"), CaseOutcome::ok(), 1500us, "printed\n")},
         2345678us},
        {"failures",
         {failed_check(suite_case("golden_list_empty"), 31ms, "before the failure\n",
                       "assertion `left == right` failed: exit code mismatch for list_empty\n  left: 3\n right: 1"),
          finished(suite_case("pick_spec_late"), CaseOutcome::failed_with("panicked after reporting success"), 7ms),
          finished(suite_case("golden_slow"), CaseOutcome::time_limit_exceeded(), 1250ms, "slow\n"),
          finished(suite_case("fork_thrown"), CaseOutcome::failed(), 0ns),
          finished(ignored_with("golden_later", "not yet"), CaseOutcome::ignored(), 0ns),
          finished(ignored_with("golden_plain_ignore", std::nullopt), CaseOutcome::ignored(), 0ns),
          finished(suite_case("golden_ok"), CaseOutcome::ok(), 999999us)},
         1400ms},
        {"escaped",
         {failed_check(unit_case("module::inner::case_<&>\""), 2ms,
                       std::string("tab\tcr\r\nesc\x1b[31m nul ") + '\0' + " bad \xFF end ]]> <?pi\n",
                       "left & right <differ> \"quoted\" \x01 line\nsecond line"),
          finished(suite_case("caf\xC3\xA9_\xF0\x9F\x98\x80"), CaseOutcome::ok(), 1ms, "\xE2\x9C\x93\n")},
         3ms},
        {"nothing_selected", {}, 0ns},
    };
    return made;
}

// The same heading for every document. The reader test expects its suite name and timestamp back
// verbatim.
const JunitFileHeading heading{"golden_live", "2024-05-01T12:34:56"};

std::string document_of(const JunitFileScenario& scenario) {
    return junit_file_document(heading, scenario.cases, scenario.run_time);
}

// Two runs that finish the same cases in other orders write the same document, cases by name;
// an integration case is filed under its group or the suite, a unit case under its name's path.
TEST(JunitFile, ListsCasesByNameUnderTheirSuiteOrGroup) {
    // The name has a slash and the case has a group; the group, not the name, becomes the
    // classname.
    TestCase grouped = suite_case("kro/help");
    grouped.group = "kro";
    const std::vector<CompletedCase> finished_cases = {
        finished(suite_case("golden_list_empty"), CaseOutcome::ok(), 1ms),
        finished(grouped, CaseOutcome::ok(), 1ms),
        finished(unit_case("module::a_case"), CaseOutcome::ok(), 1ms),
        finished(suite_case("fork_thrown"), CaseOutcome::failed(), 1ms),
    };
    // Three permutations of the same four cases. A writer that kept finishing order would give
    // three different documents.
    const std::vector<std::size_t> orders[] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {2, 0, 3, 1}};
    std::vector<std::string> documents;
    for (const std::vector<std::size_t>& order : orders) {
        std::vector<CompletedCase> in_order;
        for (std::size_t index : order) in_order.push_back(finished_cases[index]);
        documents.push_back(junit_file_document(heading, in_order, 4ms));
    }
    EXPECT_EQ(documents[1], documents[0]);
    EXPECT_EQ(documents[2], documents[0]);
    const std::string& document = documents[0];
    // The expected rows in byte order of the case names: f < g < k < m.
    const std::string rows[] = {
        R"(<testcase classname="golden_live" name="fork_thrown")",
        R"(<testcase classname="golden_live" name="golden_list_empty")",
        R"(<testcase classname="kro" name="kro/help")",
        R"(<testcase classname="module" name="a_case")",
    };
    // Each row must be found at or after the previous one. This checks the order without fixing
    // the text between the rows.
    std::size_t after = 0;
    for (const std::string& row : rows) {
        SCOPED_TRACE(row);
        const std::size_t at = document.find(row);
        ASSERT_NE(at, std::string::npos) << document;
        EXPECT_GE(at, after);
        after = at;
    }
}

TEST(JunitFile, DocumentsMatchTheirGoldenFiles) {
    for (const JunitFileScenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        // Whole documents are compared byte for byte, so any change to spacing, sorting or
        // escaping fails here.
        expect_golden("junit_file_" + std::string(scenario.name) + ".xml", document_of(scenario));
    }
}

// Writes each scenario's document under the scenario's name and returns the paths in scenario
// order. The reader test pairs its output lines with scenarios by that order.
std::vector<std::string> written_documents(const ScratchDirectory& scratch) {
    std::vector<std::string> paths;
    for (const JunitFileScenario& scenario : scenarios()) {
        paths.push_back(scratch.write(std::string(scenario.name) + ".xml", document_of(scenario)).string());
    }
    return paths;
}

TEST(JunitFile, EveryDocumentIsValidAgainstTheJunitSchema) {
    // GL_XMLLINT and GL_JUNIT_SCHEMA are preprocessor settings. An empty tool path or an absent
    // schema file skips the test rather than failing it.
    if (std::string_view(GL_XMLLINT).empty()) GTEST_SKIP() << "xmllint is not installed (scripts/setup installs it)";
    if (!fs::exists(GL_JUNIT_SCHEMA)) {
        GTEST_SKIP() << "the JUnit schema " << GL_JUNIT_SCHEMA << " is not there (a clone outside the workplace)";
    }
    const ScratchDirectory scratch;
    // One xmllint call validates all the documents against the schema. A non-zero status prints
    // the tool's captured error output.
    std::vector<std::string> arguments = {GL_XMLLINT, "--noout", "--schema", GL_JUNIT_SCHEMA};
    for (const std::string& path : written_documents(scratch)) arguments.push_back(path);
    EXPECT_EQ(run(scratch, arguments, "lint"), 0) << scratch.read("lint.err");
}

TEST(JunitFile, ThePythonReaderReadsCountsTimesFailureTextsAndOutput) {
    if (std::string_view(GL_JUNIT_PYTHON).empty()) {
        GTEST_SKIP() << "no python3 with junitparser (scripts/setup installs python3-junitparser)";
    }
    const ScratchDirectory scratch;
    // GL_READ_JUNIT_FILE is the script the interpreter runs over every path. It prints one JSON
    // line per document, each an array of suites.
    std::vector<std::string> arguments = {GL_JUNIT_PYTHON, GL_READ_JUNIT_FILE};
    for (const std::string& path : written_documents(scratch)) arguments.push_back(path);
    ASSERT_EQ(run(scratch, arguments, "read"), 0) << scratch.read("read.err");
    const std::string read = scratch.read("read");
    std::vector<nlohmann::json> documents;
    // Only newline-terminated lines are parsed. The size check that follows catches output that
    // stopped early.
    for (std::size_t start = 0, end = read.find('\n'); end != std::string::npos;
         start = end + 1, end = read.find('\n', start)) {
        documents.push_back(nlohmann::json::parse(read.substr(start, end - start)));
    }
    ASSERT_EQ(documents.size(), scenarios().size());

    for (std::size_t index = 0; index < documents.size(); ++index) {
        const JunitFileScenario& scenario = scenarios()[index];
        SCOPED_TRACE(scenario.name);
        // Each document must hold exactly one suite.
        ASSERT_EQ(documents[index].size(), 1u);
        const nlohmann::json& suite = documents[index][0];
        std::size_t failures = 0;
        std::size_t skipped = 0;
        for (const CompletedCase& completed : scenario.cases) {
            // The expected counts come from the outcomes themselves. errors must stay zero, so
            // every failing kind is reported as a failure.
            failures += completed.outcome.is_failure() ? 1 : 0;
            skipped += completed.outcome.kind == OutcomeKind::Ignored ? 1 : 0;
        }
        EXPECT_EQ(suite["name"], "golden_live");
        EXPECT_EQ(suite["tests"], scenario.cases.size());
        EXPECT_EQ(suite["failures"], failures);
        EXPECT_EQ(suite["errors"], 0);
        EXPECT_EQ(suite["skipped"], skipped);
        EXPECT_EQ(suite["timestamp"], "2024-05-01T12:34:56");
        // The tolerance admits rounding to whole milliseconds: 2345678us may read back as 2.346.
        EXPECT_NEAR(suite["time"].get<double>(), std::chrono::duration<double>(scenario.run_time).count(), 0.0005);

        const nlohmann::json& cases = suite["cases"];
        ASSERT_EQ(cases.size(), scenario.cases.size());
        // The document lists the cases in the order of their names.
        std::vector<const CompletedCase*> by_name;
        for (const CompletedCase& completed : scenario.cases) by_name.push_back(&completed);
        // stable_sort keeps finishing order among equal names while matching the document's order
        // by name.
        std::stable_sort(by_name.begin(), by_name.end(), [](const CompletedCase* left, const CompletedCase* right) {
            return left->test_case.name < right->test_case.name;
        });
        for (std::size_t at = 0; at < cases.size(); ++at) {
            const CompletedCase& completed = *by_name[at];
            const nlohmann::json& read_case = cases[at];
            SCOPED_TRACE(std::string(completed.test_case.name));
            EXPECT_NEAR(read_case["time"].get<double>(), std::chrono::duration<double>(completed.elapsed).count(),
                        0.0005);
            const nlohmann::json& results = read_case["results"];
            // An ignored case has one Skipped result, a failing case one Failure result, and any
            // other case no result.
            if (completed.outcome.kind == OutcomeKind::Ignored) {
                ASSERT_EQ(results.size(), 1u);
                EXPECT_EQ(results[0]["kind"], "Skipped");
            } else if (!completed.outcome.is_failure()) {
                EXPECT_TRUE(results.empty());
            } else {
                ASSERT_EQ(results.size(), 1u);
                EXPECT_EQ(results[0]["kind"], "Failure");
            }
            // The escaped scenario is skipped here because its texts come back with bytes
            // replaced; it is checked on its own afterwards.
            if (completed.outcome.kind == OutcomeKind::Failed && completed.failure && scenario.name != "escaped") {
                // The whole report is the text, its message's first line the message; what the
                // case printed before it is its output alone.
                EXPECT_EQ(results[0]["message"], completed.failure->first_line);
                EXPECT_EQ(results[0]["text"], completed.failure->report);
                // Cuts the report off the end of the output, where failed_check appended it. If
                // nothing was printed first, the case must have no system_out at all.
                const std::string printed =
                    completed.output.substr(0, completed.output.size() - completed.failure->report.size());
                if (printed.empty()) {
                    EXPECT_TRUE(read_case["system_out"].is_null());
                } else {
                    EXPECT_EQ(read_case["system_out"], printed);
                }
            }
        }
    }
    // The escaped scenario's texts come back (after the case named café) with only what XML cannot hold replaced.
    const nlohmann::json& escaped = documents[2][0]["cases"];
    // The unit case's classname is its name up to the last ::, and its name is what follows, with
    // <, & and the quote read back unescaped.
    EXPECT_EQ(escaped[1]["classname"], "module::inner");
    EXPECT_EQ(escaped[1]["name"], "case_<&>\"");
    // The \x01 comes back as the three replacement bytes, while &, <, > and the quotes survive.
    // Only the message's first line is kept.
    EXPECT_EQ(escaped[1]["results"][0]["message"], "left & right <differ> \"quoted\" \xEF\xBF\xBD line");
    EXPECT_EQ(escaped[1]["results"][0]["text"],
              "\nthread 'module::inner::case_<&>\"' (4242) panicked at tests\\golden_live.cpp:81:5:\n"
              "left & right <differ> \"quoted\" \xEF\xBF\xBD line\nsecond line\n");
    // Tab, \r\n, ]]> and <?pi come back intact. ESC, the NUL and \xFF each become one replacement
    // sequence.
    EXPECT_EQ(escaped[1]["system_out"],
              "tab\tcr\r\nesc\xEF\xBF\xBD[31m nul \xEF\xBF\xBD bad \xEF\xBF\xBD end ]]> <?pi\n");
    EXPECT_EQ(escaped[0]["name"], "caf\xC3\xA9_\xF0\x9F\x98\x80");
}

TEST(JunitTimestamp, IsUtcToTheSecond) {
    using namespace std::chrono;
    struct Row {
        sys_days day;
        seconds time_of_day;
        std::string_view expected;
    };
    const Row rows[] = {
        {sys_days(1970y / January / 1), 0s, "1970-01-01T00:00:00"},
        {sys_days(2024y / February / 29), 23h + 59min + 59s, "2024-02-29T23:59:59"},
        {sys_days(2031y / October / 7), 9h + 5min + 3s, "2031-10-07T09:05:03"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        // Each time point carries an extra 999ms, so the result must be truncated to the second,
        // not rounded: 23:59:59.999 on the leap day stays 23:59:59 on that same day.
        EXPECT_EQ(junit_timestamp(system_clock::time_point(row.day) + row.time_of_day + 999ms), row.expected);
    }
}

// The JUnit writer with the file as its output: the events of a run, and the error it gives.
std::error_code write_run(JunitReport& writer, const JunitFileScenario& scenario) {
    // Drives the writer through a run's events in order: the start with the case count, one finish
    // per case, then the end with a tally holding only the run time. error() is read after the
    // end, when the file has been written.
    writer.on_suite_started(scenario.cases.size(), std::nullopt);
    for (const CompletedCase& completed : scenario.cases) writer.on_case_finished(completed);
    RunTally tally;
    tally.exec_time = scenario.run_time;
    writer.on_suite_finished(tally);
    return writer.error();
}

// The writer writes the document of the cases it heard, replacing the old contents whole, and
// leaves no other file; a second run replaces the first run's document.
TEST(JunitFileWriter, ReplacesTheFileWithTheRunsDocumentAndLeavesNoOtherFile) {
    const ScratchDirectory scratch;
    // The target starts with other contents, so each check shows the file replaced rather than
    // appended to. Reusing the target across scenarios shows each run replacing the previous
    // document.
    const fs::path target = scratch.write("report.xml", "old contents");
    for (const JunitFileScenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        // The pair is the setting's name and the path. The setting's name is what an error message
        // cites.
        JunitReport writer(JunitFileTarget{{"GOLDEN_TEST_JUNIT_FILE", target}, heading});
        EXPECT_FALSE(write_run(writer, scenario));
        EXPECT_EQ(writer.error_message(), "");
        EXPECT_EQ(ScratchDirectory::read_path(target), document_of(scenario));
        // Listing only report.xml shows no temporary file was left beside the target.
        EXPECT_EQ(scratch.entries(), std::vector<std::string>{"report.xml"});
    }
}

// A file that cannot be written is the writer's error, with a message that names the file and the
// setting; what was there stays, and no temporary file is left.
TEST(JunitFileWriter, AFailureIsAnErrorNamingTheFileAndLeavesNoTemporaryOne) {
    const ScratchDirectory scratch;
    // A directory in the way of the rename: the new file cannot take its place.
    fs::create_directories(scratch.path() / "taken" / "inside");
    // Two failing targets: one whose parent directory does not exist, and one that is already a
    // directory.
    const fs::path paths[] = {scratch.path() / "missing" / "report.xml", scratch.path() / "taken"};
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.string());
        JunitReport writer(JunitFileTarget{{"XML_OUTPUT_FILE", path}, heading});
        const std::error_code error = write_run(writer, scenarios()[0]);
        EXPECT_TRUE(error);
        EXPECT_TRUE(writer.error_message().starts_with("could not write the JUnit file " + quoted_path(path) +
                                                       " that XML_OUTPUT_FILE names: "))
            << writer.error_message();
        // After either failure only the directory made above remains: no missing directory was
        // created and no temporary file was left.
        EXPECT_EQ(scratch.entries(), std::vector<std::string>{"taken"});
        EXPECT_TRUE(fs::is_directory(scratch.path() / "taken" / "inside"));
    }
}

// The file's temporary name is made and taken away under the interrupt clean-up's hold, so that an
// interrupt's clean-up knows every such name and removes it: while the hold is kept, the write
// cannot end.
TEST(JunitFileWriter, NamesItsTemporaryFileUnderTheInterruptCleanUpsHold) {
    const ScratchDirectory scratch;
    const fs::path target = scratch.path() / "report.xml";
    JunitReport writer(JunitFileTarget{{"GOLDEN_TEST_JUNIT_FILE", target}, heading});
    // Taking the hold before the write starts means the writer must block when it needs the hold
    // for its temporary name.
    std::optional<CleanupHold> hold(hold_cleanup());
    std::future<std::error_code> written =
        std::async(std::launch::async, [&] { return write_run(writer, scenarios()[0]); });
    // A write that did not wait for the hold ends long before this.
    EXPECT_EQ(written.wait_for(200ms), std::future_status::timeout);
    // Releasing the hold lets the write finish. It must then succeed with the normal document and
    // leave no temporary file.
    hold.reset();
    EXPECT_FALSE(written.get());
    EXPECT_EQ(ScratchDirectory::read_path(target), document_of(scenarios()[0]));
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"report.xml"});
}

}  // namespace
}  // namespace report_test
