// Runs the built suite against the stand-in and checks its reports as their readers see them:
// the terse report byte for byte, the JSON event lines through jq, the JUnit document through
// xmllint and junitparser, the log file, and the order of a seeded shuffle.
#include <algorithm>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "end_to_end_support.h"

namespace golden_live::end_to_end {
namespace {

// Put in front of the arguments of every run below that asks for the json or junit format or for a
// shuffle seed.
const std::vector<std::string> gate = {"-Z", "unstable-options"};

// Takes the arguments by value and returns them with the gate first: {"--format", "json"} becomes
// {"-Z", "unstable-options", "--format", "json"}.
std::vector<std::string> with_gate(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), gate.begin(), gate.end());
    return arguments;
}

// One spelling of the terse report request; the label names the row in the SCOPED_TRACE output
// when a check fails.
struct TerseRow {
    std::string_view label;
    std::vector<std::string> arguments;
};

// All four spellings must give the same bytes as one golden file. Each row gets a fresh scratch
// directory, so files left by one row cannot pass or fail another row's check.
TEST(PassingRun, TheTerseReportMatchesItsFixtureByteForByte) {
    const TerseRow rows[] = {
        {"quiet", {"-q"}},
        {"long quiet", {"--quiet"}},
        {"terse format", {"--format", "terse"}},
        {"quiet with the terse format", {"-q", "--format=terse"}},
    };
    for (const TerseRow& row : rows) {
        SCOPED_TRACE(row.label);
        ScratchDirectory scratch;
        ProgramRun run = run_suite(row.arguments, stand_in_environment(scratch));
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, "");
        // The run's elapsed time differs each time, so it is normalised before the byte comparison
        // with the fixture.
        expect_matches_golden(normalised_suite_time(run.out), "terse_passing_run.txt");
        EXPECT_TRUE(is_empty_directory(scratch.path() / "tmp")) << "a case left files behind";
    }
}

TEST(PassingRun, JsonEventLinesParseAndFollowTheRunsOrder) {
    // An empty GL_JQ means no jq path was configured, and the test is skipped rather than failed.
    if (std::string_view(GL_JQ).empty()) GTEST_SKIP() << "jq is not installed";
    ScratchDirectory scratch;
    ProgramRun run = run_suite(with_gate({"--format", "json"}), gated_environment(scratch));
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    std::filesystem::path report = scratch.path() / "report.json";
    // The report goes to a file so that jq can read it as an ordinary file argument.
    write_file(report, run.out);

    // jq reads every line on its own as raw text and parses it: one bad line fails the whole.
    ProgramRun fields =
        run_program({GL_JQ, "-R", "-r",
                     R"(fromjson | [.type, (.event // "-"), (.name // "-"), (.test_count // "-" | tostring),
            (.passed // "-" | tostring), (.failed // "-" | tostring), (.exec_time | type)] | join(" "))",
                     report.string()},
                    {});
    // Fields missing from an event become "-", and exec_time is reduced to its JSON type. The
    // suite start line therefore reads "suite started - 14 - - null", and only the final line has
    // a numeric exec_time.
    ASSERT_EQ(fields.exit_code, 0) << fields.err;
    std::vector<std::string> events = lines_of(fields.out);
    std::vector<std::string> names = registry_names();
    ASSERT_EQ(names.size(), 14u);
    // With 14 cases there are 30 events: the suite's start and end, plus one started and one ok
    // event per case.
    ASSERT_EQ(events.size(), 2 + 2 * names.size()) << fields.out;

    EXPECT_EQ(events.front(), "suite started - 14 - - null");
    EXPECT_EQ(events.back(), "suite ok - - 14 0 number");
    // Cases are handed over in selection order; each result follows its own start.
    std::vector<std::string> started;
    std::set<std::string> finished;
    // Skips the first and last events, which are the suite's own.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        // Only started and ok events of a case are accepted, so any other event, including a
        // failure, fails the match.
        static const std::regex case_event(R"(test (started|ok) ([a-z0-9_]+) - - - null)");
        std::smatch match;
        ASSERT_TRUE(std::regex_match(events[i], match, case_event)) << events[i];
        if (match[1] == "started") {
            started.push_back(match[2]);
        } else {
            // The started list is searched rather than compared by position, so results from
            // concurrently running cases may interleave freely.
            EXPECT_NE(std::find(started.begin(), started.end(), match[2]), started.end())
                << match[2] << " finished before it started";
            EXPECT_TRUE(finished.insert(match[2]).second) << match[2] << " finished twice";
        }
    }
    // Starts must come in registry order. Results are compared as a set because they may arrive in
    // any order.
    EXPECT_EQ(started, names);
    EXPECT_EQ(finished, std::set<std::string>(names.begin(), names.end()));

    // The lines themselves, byte for byte: key order and spacing are part of the format.
    std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), events.size());
    // The final event must end with a line break like every other event.
    EXPECT_EQ(run.out.back(), '\n');
    EXPECT_EQ(lines.front(), R"({ "type": "suite", "event": "started", "test_count": 14 })");
    // exec_time must be a plain decimal number with no leading zeros and no trailing zeros in its
    // fraction. For example, 0, 12 and 0.034 match, but 00.5 and 1.50 do not.
    EXPECT_TRUE(std::regex_match(
        lines.back(),
        std::regex(R"(\{ "type": "suite", "event": "ok", "passed": 14, "failed": 0, "ignored": 0, )"
                   R"("measured": 0, "filtered_out": 0, "exec_time": (0|[1-9][0-9]*)(\.[0-9]*[1-9])? \})")))
        << lines.back();
    // The two kinds of case line order their keys differently: type, event, name for a start, and
    // type, name, event for a result.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        static const std::regex case_line(R"(\{ "type": "test", "event": "started", "name": "[a-z0-9_]+" \}|)"
                                          R"(\{ "type": "test", "name": "[a-z0-9_]+", "event": "ok" \})");
        EXPECT_TRUE(std::regex_match(lines[i], case_line)) << lines[i];
    }
    EXPECT_TRUE(is_empty_directory(scratch.path() / "tmp"));
}

TEST(PassingRun, TheJunitDocumentIsWellFormedAndReadsBackAsFourteenPassingCases) {
    if (std::string_view(GL_XMLLINT).empty()) GTEST_SKIP() << "xmllint is not installed";
    // Both tools are needed, and either one missing skips the test.
    if (std::string_view(GL_JUNIT_PYTHON).empty()) GTEST_SKIP() << "no python3 with junitparser";
    ScratchDirectory scratch;
    ProgramRun run = run_suite(with_gate({"--format", "junit"}), gated_environment(scratch));
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    std::filesystem::path report = scratch.path() / "report.xml";
    write_file(report, run.out);

    // xmllint with --noout prints nothing for a well-formed document and exits with 0.
    ProgramRun lint = run_program({GL_XMLLINT, "--noout", report.string()}, {});
    EXPECT_EQ(lint.exit_code, 0);
    EXPECT_EQ(lint.err, "");

    ProgramRun read = run_program({GL_JUNIT_PYTHON, GL_UNITTEST_DIR "/read_junit.py", report.string()}, {});
    ASSERT_EQ(read.exit_code, 0) << read.err;
    std::vector<std::string> lines = lines_of(read.out);
    std::vector<std::string> names = registry_names();
    // read_junit.py prints one summary line, then one line per test case it read back.
    ASSERT_EQ(lines.size(), 1 + names.size()) << read.out;
    EXPECT_EQ(lines.front(), "suite tests=14 failures=0 errors=0 skipped=0");
    // Compared as multisets, so order does not matter but a case reported twice or missing is
    // caught.
    std::multiset<std::string> cases(lines.begin() + 1, lines.end());
    std::multiset<std::string> expected;
    for (const std::string& name : names) expected.insert("case integration " + name + " 0");
    EXPECT_EQ(cases, expected);

    // One line: the declaration, the suite element, one self-closed element per case in the order
    // the results arrived (times are 0 without time reporting), the closing elements.
    static const std::regex document(
        R"(<\?xml version="1.0" encoding="UTF-8"\?><testsuites><testsuite name="test" package="test" )"
        R"(id="0" errors="0" failures="0" tests="14" skipped="0" >)"
        R"(((<testcase classname="integration" name="[a-z0-9_]+" time="0"/>){14}))"
        R"(<system-out/><system-err/></testsuite></testsuites>\n)");
    // regex_match must cover the whole output, so the {14} demands exactly fourteen testcase
    // elements and nothing between them.
    EXPECT_TRUE(std::regex_match(run.out, document)) << run.out;
    EXPECT_TRUE(is_empty_directory(scratch.path() / "tmp"));
}

TEST(PassingRun, TheLogFileWarningRunsIntoTheReportAndTheLogHoldsOneLinePerCase) {
    ScratchDirectory scratch;
    std::filesystem::path log = scratch.path() / "run.log";
    // Old content is written first, so the exact comparison below proves the run replaces the file
    // rather than appending to it.
    write_file(log, "an older log that the run replaces\n");
    ProgramRun run = run_suite({"-q", "--logfile", log.string()}, stand_in_environment(scratch));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    const std::string warning = "warning: `--logfile` is deprecated";
    // The deprecation warning comes first on standard output, not on standard error.
    ASSERT_TRUE(run.out.starts_with(warning)) << run.out;
    // No line break of its own: the report's leading empty line ends the warning's line.
    expect_matches_golden(normalised_suite_time(run.out.substr(warning.size())), "terse_passing_run.txt");

    std::string log_text = read_file(log);
    ASSERT_FALSE(log_text.empty());
    EXPECT_EQ(log_text.back(), '\n');
    std::vector<std::string> lines = lines_of(log_text);
    std::vector<std::string> expected;
    for (const std::string& name : registry_names()) expected.push_back("ok " + name);
    // Both lists are sorted because the log's order follows the order in which cases finish.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

// Collects the names of the started events in the order they appear; every other line is ignored.
std::vector<std::string> started_order(const std::string& json_lines) {
    static const std::regex started(R"re(\{ "type": "test", "event": "started", "name": "([a-z0-9_]+)" \})re");
    std::vector<std::string> order;
    for (const std::string& line : lines_of(json_lines)) {
        std::smatch match;
        if (std::regex_match(line, match, started)) order.push_back(match[1]);
    }
    return order;
}

TEST(ShuffledRun, TheSameSeedGivesTheSameOrderEveryTime) {
    ScratchDirectory scratch;
    const std::vector<std::string> arguments = with_gate({"--shuffle-seed", "42", "--format", "json"});
    ProgramRun first = run_suite(arguments, gated_environment(scratch));
    // Both runs use the same arguments and scratch directory, so only the seed can decide their
    // order.
    ProgramRun second = run_suite(arguments, gated_environment(scratch));
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
    ASSERT_EQ(second.exit_code, 0) << second.out << second.err;
    // With a seed, the start event carries a shuffle_seed key after test_count.
    EXPECT_TRUE(first.out.starts_with(R"({ "type": "suite", "event": "started", "test_count": 14, "shuffle_seed": 42 })"
                                      "\n"))
        << first.out;

    std::vector<std::string> order = started_order(first.out);
    EXPECT_EQ(started_order(second.out), order);
    std::vector<std::string> names = registry_names();
    // Equality with the registry order would make the shuffle indistinguishable from no shuffle.
    EXPECT_NE(order, names) << "seed 42 leaves the registry order as it is";
    std::vector<std::string> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // Sorting both lists shows that each case ran exactly once, whatever the order.
    EXPECT_EQ(sorted, names) << "the shuffled order is not a permutation of the cases";
}

}  // namespace
}  // namespace golden_live::end_to_end
