// The JUnit file beside the console report, from runs of the built suite: the console report
// stays byte for byte what it is without the file, and the file is valid against the JUnit schema
// and reads back with the run's counts, times and failure texts.
#include <algorithm>
#include <regex>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "end_to_end_support.h"

namespace golden_live::end_to_end {
namespace {

// A tool that fails every command: each case fails at its first check.
constexpr const char* failing_tool = "/bin/false";

Environment with(Environment environment, const std::string& name, const std::string& value) {
    environment.emplace_back(name, value);
    return environment;
}

// The parts of a report that differ from run to run: the suite time and the thread ids.
std::string normalised(const std::string& text) {
    static const std::regex thread_id(R"(\) panicked at)");
    const std::string timed = normalised_suite_time(text);
    return std::regex_replace(timed, std::regex(R"(' \(\d+\) panicked at )"), "' (TID) panicked at ");
}

struct ConsoleRow {
    std::string_view label;
    std::vector<std::string> arguments;
    bool failing;
};

TEST(JunitFile, TheConsoleReportIsByteForByteWhatItIsWithoutTheFile) {
    const ConsoleRow rows[] = {
        {"pretty, passing", {"--test-threads", "1"}, false},
        {"terse, passing", {"-q", "--test-threads", "1"}, false},
        {"pretty, failing", {"--test-threads", "1"}, true},
        {"pretty, failing, fail-fast", {"-Z", "unstable-options", "--fail-fast", "--test-threads", "1"}, true},
    };
    for (const ConsoleRow& row : rows) {
        SCOPED_TRACE(row.label);
        ScratchDirectory scratch;
        Environment environment = gated_environment(scratch);
        if (row.failing) environment = with(environment, "KRO_BINARY", failing_tool);
        const ProgramRun plain = run_suite(row.arguments, environment);
        const std::filesystem::path file = scratch.path() / "junit.xml";
        const ProgramRun beside = run_suite(row.arguments, with(environment, "GOLDEN_TEST_JUNIT_FILE", file.string()));
        EXPECT_EQ(beside.exit_code, plain.exit_code);
        EXPECT_EQ(plain.exit_code, row.failing ? 101 : 0);
        EXPECT_EQ(normalised(beside.out), normalised(plain.out));
        EXPECT_EQ(beside.err, plain.err);
        EXPECT_TRUE(std::filesystem::exists(file));
    }
}

nlohmann::json read_back(const std::filesystem::path& file) {
    const ProgramRun read = run_program({GL_JUNIT_PYTHON, GL_READ_JUNIT_FILE, file.string()}, {});
    EXPECT_EQ(read.exit_code, 0) << read.err;
    const nlohmann::json suites = nlohmann::json::parse(read.out);
    EXPECT_EQ(suites.size(), 1u);
    return suites.at(0);
}

void expect_valid(const std::filesystem::path& file) {
    if (!std::filesystem::exists(GL_JUNIT_SCHEMA)) {
        std::cerr << "the JUnit schema " << GL_JUNIT_SCHEMA << " is not there; validity not checked\n";
        return;
    }
    const ProgramRun lint = run_program({GL_XMLLINT, "--noout", "--schema", GL_JUNIT_SCHEMA, file.string()}, {});
    EXPECT_EQ(lint.exit_code, 0) << lint.err;
}

TEST(JunitFile, AFailingRunsFileIsValidAndReadsBackWithItsFailureTexts) {
    if (std::string_view(GL_XMLLINT).empty()) GTEST_SKIP() << "xmllint is not installed";
    if (std::string_view(GL_JUNIT_PYTHON).empty()) GTEST_SKIP() << "no python3 with junitparser";
    ScratchDirectory scratch;
    const std::filesystem::path file = scratch.path() / "junit.xml";
    Environment environment = with(stand_in_environment(scratch), "KRO_BINARY", failing_tool);
    const ProgramRun run = run_suite({}, with(environment, "GOLDEN_TEST_JUNIT_FILE", file.string()));
    ASSERT_EQ(run.exit_code, 101) << run.err;
    expect_valid(file);

    const nlohmann::json suite = read_back(file);
    EXPECT_EQ(suite["name"], "golden_live");
    EXPECT_EQ(suite["tests"], 14);
    EXPECT_EQ(suite["failures"], 14);
    EXPECT_EQ(suite["errors"], 0);
    EXPECT_EQ(suite["skipped"], 0);
    const std::vector<std::string> names = registry_names();
    std::set<std::string> read_names;
    std::vector<std::string> read_order;
    double longest = 0;
    for (const nlohmann::json& read_case : suite["cases"]) {
        const std::string name = read_case["name"];
        SCOPED_TRACE(name);
        read_names.insert(name);
        read_order.push_back(name);
        EXPECT_EQ(read_case["classname"], "golden_live");
        longest = std::max(longest, read_case["time"].get<double>());
        ASSERT_EQ(read_case["results"].size(), 1u);
        const nlohmann::json& failure = read_case["results"][0];
        EXPECT_EQ(failure["kind"], "Failure");
        EXPECT_EQ(failure["type"], "assert");
        // The text is the failure report that the console shows in the case's section; the
        // message is the first line of the failure's message, which the report holds.
        const std::string text = failure["text"];
        const std::string message = failure["message"];
        EXPECT_TRUE(text.starts_with("\nthread '" + name + "' (")) << text;
        EXPECT_NE(text.find("tests\\golden_live.cpp:"), std::string::npos) << text;
        EXPECT_NE(text.find(":\n" + message + "\n"), std::string::npos) << text << message;
        EXPECT_FALSE(message.empty());
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(read_names, std::set<std::string>(names.begin(), names.end()));
    // Listed by name, whichever order the 14 cases finished in.
    EXPECT_TRUE(std::is_sorted(read_order.begin(), read_order.end()));
    // Real times: the tool is started by every case, which takes time; the run lasts at least as
    // long as its longest case.
    EXPECT_GT(longest, 0.0);
    EXPECT_GE(suite["time"].get<double>() + 0.0005, longest);
}

TEST(JunitFile, ARunnersSettingGetsAPassingRunsFile) {
    if (std::string_view(GL_JUNIT_PYTHON).empty()) GTEST_SKIP() << "no python3 with junitparser";
    ScratchDirectory scratch;
    const std::filesystem::path file = scratch.path() / "test.xml";
    const ProgramRun run = run_suite({}, with(stand_in_environment(scratch), "XML_OUTPUT_FILE", file.string()));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const nlohmann::json suite = read_back(file);
    EXPECT_EQ(suite["tests"], 14);
    EXPECT_EQ(suite["failures"], 0);
    for (const nlohmann::json& read_case : suite["cases"]) EXPECT_TRUE(read_case["results"].empty());
}

TEST(JunitFile, AFileThatCannotBeWrittenIsAnErrorLineAfterTheReport) {
    ScratchDirectory scratch;
    const std::string path = (scratch.path() / "missing" / "junit.xml").string();
    const ProgramRun run = run_suite({"-q"}, with(stand_in_environment(scratch), "GOLDEN_TEST_JUNIT_FILE", path));
    EXPECT_EQ(run.exit_code, 101);
    expect_matches_golden(normalised_suite_time(run.out), "terse_passing_run.txt");
    EXPECT_TRUE(run.err.starts_with("error: could not write the JUnit file \"" + path +
                                    "\" that GOLDEN_TEST_JUNIT_FILE names: "))
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
}

}  // namespace
}  // namespace golden_live::end_to_end
