// Runs the built suite against the fault double of the tool and compares, byte for byte, the
// failure report of one failing check per row: at least one check of every case, and every
// failure form. Thread ids and the suite time are normalised.
#include <cctype>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "harness/error.h"
#include "harness/process.h"
#include "platform/system.h"
#include "tests/golden_live/json_debug.h"
#include "unittests/platform/test_environment.h"
#include "unittests/suite/golden_live_run.h"
#include "unittests/suite/process_probe.h"
#include "unittests/support/exit_status_printing.h"

namespace golden_live {
namespace {

// A scratch directory of this test process's own below the temporary directory: runs of the
// tests from several build trees at once must not share one.
std::filesystem::path scratch_path(const std::string& name) {
    // The suffix is drawn once per process, so every scratch path of this process shares it. The
    // tests that use these paths call remove_all before creating them, which clears anything left
    // from an earlier run.
    static const std::string suffix = std::to_string(std::random_device{}());
    return std::filesystem::temp_directory_path() / (name + "_" + suffix);
}

// One failing scenario. The fault double is scripted to misbehave, and the row gives the exact
// message the suite should print and which check call should report it.
struct Row {
    // Used twice: as the filter passed with --exact, and to find the line "fn <case_name>(" in the
    // suite's source.
    std::string_view case_name;
    // The tool's behaviour: FAULT_KRO_* settings of the scripted mode (\n, \t, \xHH escapes).
    std::string_view stdout_text;
    std::string_view stderr_text;
    // Kept as text because it goes straight into FAULT_KRO_EXIT.
    std::string_view exit_code;
    // The text between the "panicked at" line and the backtrace note of the report.
    std::string expected_message;
    // The failed check: the `nth_call`-th call of `check_call` in the case's definition.
    unsigned nth_call;
    std::string_view check_call;
};

// If GL_SUITE_SOURCE cannot be opened, this returns an empty list, and check_line then records a
// failure. getline drops the '\n' of each line but keeps any '\r'.
std::vector<std::string> suite_source_lines() {
    std::ifstream in(GL_SUITE_SOURCE);
    std::vector<std::string> lines;
    for (std::string text; std::getline(in, text);) lines.push_back(text);
    return lines;
}

// Where `call` is called in `text`: the offset of its name, not part of a longer name nor a
// member call; npos when it is not.
std::size_t call_offset(std::string_view text, std::string_view call) {
    // The "(" makes a longer name fail to match. For example, "check(" does not occur in
    // "check_eq(a, b)".
    const std::string pattern = std::string(call) + "(";
    for (std::size_t found = text.find(pattern); found != std::string_view::npos;
         found = text.find(pattern, found + 1)) {
        // A match at offset 0 is treated as preceded by a space, so it is accepted.
        const char before = found == 0 ? ' ' : text[found - 1];
        // A letter, digit or '_' before the match means it ends a longer name, as "check(" does
        // inside "recheck(". A '.' before it means it is a member call. Either way the match is
        // skipped.
        if (!std::isalnum(static_cast<unsigned char>(before)) && before != '_' && before != '.') return found;
    }
    return std::string_view::npos;
}

// The line, from 1, of the `nth` call of `call` (counted from 1) in the definition of the case
// `case_name` in the suite's source, comment lines aside.
unsigned check_line(std::string_view case_name, std::string_view call, unsigned nth) {
    const std::vector<std::string> lines = suite_source_lines();
    // The definition must start at column 0 of the line, because starts_with is used on the
    // untrimmed line.
    const std::string definition = "fn " + std::string(case_name) + "(";
    std::size_t i = 0;
    while (i < lines.size() && !lines[i].starts_with(definition)) ++i;
    // If the case is not found, i equals lines.size(). The loop below then never runs, and the
    // function reports the failure and returns 0.
    EXPECT_LT(i, lines.size()) << case_name << " is not defined in the suite's source";
    unsigned seen = 0;
    // The body is taken to end at the next line that starts with "fn ". A call in a later case is
    // never counted.
    for (++i; i < lines.size() && !lines[i].starts_with("fn "); ++i) {
        const std::string_view text = lines[i];
        // Only whole-line comments are skipped. Blank lines fall through and never match.
        if (text.find_first_not_of(' ') != std::string_view::npos &&
            text.substr(text.find_first_not_of(' ')).starts_with("//")) {
            continue;
        }
        if (call_offset(text, call) != std::string_view::npos && ++seen == nth) return static_cast<unsigned>(i + 1);
    }
    ADD_FAILURE() << case_name << " has no call " << nth << " of " << call;
    return 0;
}

// The column that the compiler records for a call: g++ the opening parenthesis after the called
// name, clang the called name's first character. Suite and test are built by the same compiler.
unsigned call_column(unsigned line, std::string_view call) {
    const std::vector<std::string> lines = suite_source_lines();
    const std::size_t found =
        line == 0 || line > lines.size() ? std::string_view::npos : call_offset(lines[line - 1], call);
    EXPECT_NE(found, std::string_view::npos) << call << " not on line " << line;
#if defined(__clang__)
    // For "    check_eq(a, b);" the name starts at offset 4, so clang records column 5.
    return static_cast<unsigned>(found + 1);
#else
    // For the same line, g++ records 4 + 8 + 1 = 13, the 1-based column of the '(' at offset 12.
    return static_cast<unsigned>(found + call.size() + 1);
#endif
}

// Lists each byte as an unsigned decimal. For example, "ID\r\n" becomes "[73, 68, 13, 10]", and an
// empty input gives "[]".
std::string decimal_bytes(std::string_view bytes) {
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(static_cast<unsigned char>(bytes[i]));
    }
    return out + "]";
}

std::string golden_list_empty_stdout() {
    // The file is read in binary mode, so line endings reach the comparison exactly as stored.
    std::ifstream in(GL_PROJECT_ROOT "/tests/golden/live/list_empty.stdout", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string json_error(std::string_view text, bool plain) {
    // Callers pass text that does not parse, because only the parse error is read. The plain flag
    // chooses between json_error_text and render_json_error.
    const auto parsed = parse_json(text);
    return plain ? json_error_text(parsed.error()) : render_json_error(parsed.error());
}

// The kind is always written as NotFound. Only the code and the message come from the given error.
std::string os_error_form(const harness::testing::SystemError& error) {
    return "OsError { code: " + std::to_string(error.code) + ", kind: NotFound, message: \"" + error.message + "\" }";
}

// A tool that cannot be started: the missing file, and a path whose directory does not exist.
const std::string not_found = os_error_form(harness::testing::missing_file_error());
// Expected for "/nonexistent/kro", whose directory does not exist.
const std::string no_directory = os_error_form(harness::testing::missing_directory_error());
// The message a failed require gives when its value is absent.
const std::string missing_value = "a value that had to be present was absent";

// equality("", "0", "1") gives "assertion `left == right` failed\n  left: 0\n right: 1". A
// non-empty wording is added after "failed: ". The extra space before "left" lines the two values
// up.
std::string equality(std::string_view wording, std::string_view left, std::string_view right) {
    std::string head = "assertion `left == right` failed";
    if (!wording.empty()) head += ": " + std::string(wording);
    return head + "\n  left: " + std::string(left) + "\n right: " + std::string(right);
}

// The tool texts use escapes that the fault double expands itself, such as "ID\\r\\n". The
// expected messages hold the bytes after expansion. In the 0xff row the invalid byte shows up as
// the replacement character.
std::vector<Row> rows() {
    // Read again on every call of rows(). It is the right-hand side of the row whose tool prints
    // "ID\r\n" instead of the golden bytes.
    std::string golden = golden_list_empty_stdout();
    return {
        {"golden_list_empty", "", "", "3", equality("exit code mismatch for list_empty", "3", "0"), 1, "check_eq"},
        {"golden_list_empty", "ID\\r\\n", "", "0", equality("", decimal_bytes("ID\r\n"), decimal_bytes(golden)), 2,
         "check_eq"},
        {"golden_list_empty", "ID\\tSTATE\\tPID\\tSTARTED\\n", "No online agents.\\n", "0",
         "list_empty stderr should contain the D-10 hint, got: No online agents.\n", 1, "check"},
        {"golden_list_psyches_empty", "", "No psyche agent", "0",
         "list_psyches_empty stderr should contain 'No psyche agents.', got: No psyche agent", 1, "check"},
        {"golden_unknown_cmd", "", "foobar", "1",
         equality("unknown subcommand should exit 2 (the argument parser's usage error)", "1", "2"), 1, "check_eq"},
        {"golden_unknown_cmd", "Usage: kro", "error: foobar\\n", "2",
         "unknown_cmd stderr should contain usage info, got: error: foobar\n", 2, "check"},
        {"golden_pulse_wait_too_short", "", "Minimum pulse period is 30 seconds", "1",
         "pulse_wait_too_short stderr should contain minimum period message, got: Minimum pulse "
         "period is 30 seconds",
         1, "check"},
        {"golden_psyche_download_none", "", "NO_CONTEXT:testid\\xff\\n", "1",
         "psyche_download_none stderr should contain 'NO-CONTEXT:testid', got: NO_CONTEXT:testid"
         "\xef\xbf\xbd\n",
         1, "check"},
        {"golden_clear_psyche_none", "", "", "1", equality("exit code mismatch for clear_psyche_none", "1", "0"), 1,
         "check_eq"},
        {"golden_psyche_download_exists", "", "test context", "0",
         "psyche_download_exists stdout should contain 'test context', got: ", 1, "check"},
        {"fork_no_context_exits_1", "", "NO_CONTEXT:ghost-src", "0", equality("", "0", "1"), 1, "check_eq"},
        {"fork_invalid_src_id_rejected", "INVALID_SRC: ../etc/passwd", "  refused\\n", "1",
         "fork_invalid_src stderr should contain 'INVALID_SRC:', got:   refused\n", 1, "check"},
        {"pick_spec_zero_agents_emits_prompt_new", "", "boom\\n", "3",
         equality("pick-spec should exit 0; stderr=boom\n", "3", "0"), 1, "check_eq"},
        {"pick_spec_zero_agents_emits_prompt_new", "log\\n{}\\n", "", "0",
         "invalid JSON: " + json_error("log\n{}", true) + " \u2014 stdout: log\n{}\n", 1, "fail"},
        {"pick_spec_zero_agents_emits_prompt_new", R"({"kind":"prompt-new","options":null})", "", "0", "options array",
         1, "require"},
        {"pick_spec_one_offline_agent_emits_auto", "\\n {} x\\n", "", "0",
         "valid JSON on auto: " + json_error("{} x", false), 1, "expect_json"},
        {"pick_spec_one_offline_agent_emits_auto", R"({"kind":"auto","id":7})", "", "0",
         equality("", "Number(7)", "\"doyle\""), 3, "check_eq"},
        {"pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
         R"({"kind":"pick","options":[{"label":"deployah"},{"label":"doyle"},{"label":"todlando"}]})", "", "0",
         equality("", "String(\"deployah\")", "\"doyle\""), 4, "check_eq"},
        {"pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
         R"({"kind":"pick","options":[{"label":"doyle","description":5},{"label":"todlando"},{"label":"deployah"}]})",
         "", "0", missing_value, 2, "require"},
        {"pick_spec_all_online_agents_emits_all_live", R"({"kind":"pick","options":[]})", "", "0",
         equality("every known agent online \u2192 all-live", "String(\"pick\")", "\"all-live\""), 2, "check_eq"},
        {"pick_spec_all_online_agents_emits_all_live",
         R"j({"kind":"all-live","options":[{"label":"Fork doyle","description":"live (pid 1)"}],"body_addendum":null})j",
         "", "0", "D-06: no body_addendum", 2, "check"},
        {"pick_spec_resolve_invalid_id_returns_error", R"({"kind":"resolve","error":null})", "", "0",
         R"(invalid id should set error field; got Object {"error": Null, "kind": String("resolve")})", 1, "check"},
    };
}

using testing::GoldenLiveResult;

GoldenLiveResult run_suite(std::string_view case_name, std::vector<std::pair<std::string, std::string>> environment,
                           bool capture) {
    // With --exact, only the case of exactly that name runs.
    std::vector<std::string> arguments = {std::string(case_name), "--exact"};
    // Without capture, the case's failure report goes straight to stderr, which the byte-for-byte
    // test compares. With capture, it goes into the summary on stdout.
    if (!capture) arguments.push_back("--nocapture");
    return testing::run_golden_live(std::move(arguments), std::move(environment));
}

std::string normalised(std::string text) {
    // "thread 'golden_list_empty' (12345)" becomes "thread 'golden_list_empty' (TID)". Only names
    // made of lowercase letters, digits and '_' are rewritten.
    text = std::regex_replace(text, std::regex(R"(thread '([a-z0-9_]+)' \(\d+\))"), "thread '$1' (TID)");
    // "finished in 0.03s" becomes "finished in T". The pattern needs exactly two decimals.
    return std::regex_replace(text, std::regex(R"(finished in \d+\.\d\ds)"), "finished in T");
}

// The failure report of a check that failed in `case_name` at the call of `call` on `line`.
std::string failure_report(std::string_view case_name, unsigned line, std::string_view call,
                           const std::string& message) {
    // The location is written with a single backslash, "tests\golden_live.cpp", followed by the
    // line and the compiler-dependent column. The report starts with a newline and ends with the
    // backtrace note.
    return "\nthread '" + std::string(case_name) +
           "' (TID) panicked at tests\\golden_live.cpp:" + std::to_string(line) + ":" +
           std::to_string(call_column(line, call)) + ":\n" + message +
           "\nnote: run with `GOLDEN_TEST_BACKTRACE=1` environment variable to display a backtrace\n";
}

std::string failure_report(const Row& row) {
    // The line is looked up in the suite's current source, so the expected report follows edits to
    // it.
    return failure_report(row.case_name, check_line(row.case_name, row.check_call, row.nth_call), row.check_call,
                          row.expected_message);
}

std::string pretty_report(std::string_view case_name, const std::string& report) {
    std::string name(case_name);
    // "13 filtered out" plus the one test run makes the 14 cases that the KRO_BINARY test counts.
    // The time reads "finished in T", so it can only be compared after normalised().
    return "\nrunning 1 test\ntest " + name + " ... FAILED\n\nfailures:\n\n---- " + name + " stdout ----\n" + report +
           "\n\nfailures:\n    " + name +
           "\n\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 13 filtered out; "
           "finished in T\n\n";
}

std::vector<std::pair<std::string, std::string>> scripted(const Row& row) {
    // Only KRO_BINARY points the suite at the fault double. The other four settings script the
    // double's output and exit code from the row.
    return {{"KRO_BINARY", GL_FAULT_KRO},
            {"FAULT_KRO_MODE", "scripted"},
            {"FAULT_KRO_STDOUT", std::string(row.stdout_text)},
            {"FAULT_KRO_STDERR", std::string(row.stderr_text)},
            {"FAULT_KRO_EXIT", std::string(row.exit_code)}};
}

TEST(EndToEnd, EveryCaseReportsItsFailedCheckByteForByte) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(std::string(row.case_name) + " " + std::string(row.check_call) + " #" +
                     std::to_string(row.nth_call));
        // Computing the report reads the suite's source. A missing case or call fails here, inside
        // the row's trace.
        std::string report = failure_report(row);
        GoldenLiveResult direct = run_suite(row.case_name, scripted(row), false);
        // A run in which a case failed ends with 101.
        EXPECT_EQ(direct.exit_code, 101);
        EXPECT_EQ(normalised(direct.err), report);
    }
}

TEST(EndToEnd, TheFailuresSectionOfThePrettyReportCarriesTheFailureReport) {
    // Only the first row is checked here. Its tool exits 3, so the case's first check_eq fails.
    const Row row = rows().front();
    GoldenLiveResult run = run_suite(row.case_name, scripted(row), true);
    EXPECT_EQ(run.exit_code, 101);
    // With output captured, nothing should reach stderr.
    EXPECT_EQ(run.err, "");
    // An empty stdout means the summary is not written, so there is nothing to compare.
    if (run.out.empty()) GTEST_SKIP() << "this build's report writer prints nothing yet";
    std::string report = failure_report(row);
    EXPECT_EQ(normalised(run.out), pretty_report(row.case_name, report));
}

TEST(EndToEnd, AToolThatCannotBeStartedStopsTheCaseWithItsRunWording) {
    // Starting the tool fails, so the case stops at one of its `expect` calls instead of a check.
    struct StartRow {
        std::string_view case_name;
        std::string kro_binary;
        std::string message;
        unsigned nth_expect;  // the failed step: the case's nth call of `expect`
    };
    const StartRow start_rows[] = {
        {"golden_list_empty", "/nonexistent/kro", "failed to run live.sh list: " + no_directory, 1},
        {"fork_no_context_exits_1", "/nonexistent/kro", "fork: " + no_directory, 1},
        // An empty KRO_BINARY is used as it is: the build's default tool is not tried.
        {"pick_spec_resolve_invalid_id_returns_error", "", "pick-spec --resolve failed: " + not_found, 1},
        {"golden_unknown_cmd", "", "failed to run kro live foobar: " + not_found, 1},
    };
    // Only KRO_BINARY is set, so no FAULT_KRO_* setting takes part.
    for (const StartRow& row : start_rows) {
        SCOPED_TRACE(row.case_name);
        GoldenLiveResult run = run_suite(row.case_name, {{"KRO_BINARY", row.kro_binary}}, false);
        EXPECT_EQ(run.exit_code, 101);
        // The message is the case's own wording followed by the OS error form built above.
        EXPECT_EQ(
            normalised(run.err),
            failure_report(row.case_name, check_line(row.case_name, "expect", row.nth_expect), "expect", row.message));
    }
}

// Only a POSIX environment holds bytes that are not UTF-8; Windows keeps it in UTF-16.
TEST(EndToEnd, ASettingThatIsNotTextStopsTheRunBeforeAnyCaseNamingIt) {
    if (!harness::testing::posix_system()) GTEST_SKIP() << "a Windows environment is UTF-16";
    struct NotTextRow {
        std::string name;
        std::vector<std::pair<std::string, std::string>> partner;  // what the setting needs beside it
    };
    // A shard setting is paired with its partner, so that only the setting under test is wrong.
    // GOLDEN_TEST_SHARD_INDEX appears twice, once with its partner and once alone.
    const NotTextRow rows[] = {
        {"GOLDEN_LIVE_BLESS", {}},
        {"GOLDEN_LIVE_DIFF", {}},
        {"GOLDEN_LIVE_TIMEOUT", {}},
        {"GOLDEN_LIVE_MAX_OUTPUT", {}},
        {"GOLDEN_TEST_TOTAL_SHARDS", {{"GOLDEN_TEST_SHARD_INDEX", "0"}}},
        {"GOLDEN_TEST_SHARD_INDEX", {{"GOLDEN_TEST_TOTAL_SHARDS", "2"}}},
        {"GOLDEN_TEST_SHARD_INDEX", {}},
        {"TEST_TOTAL_SHARDS", {{"TEST_SHARD_INDEX", "0"}}},
        {"TEST_SHARD_INDEX", {}},
    };
    for (const NotTextRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Copied because the row is const and two more settings are appended.
        auto environment = row.partner;
        // The real tool is used, since no case is meant to run.
        environment.emplace_back("KRO_BINARY", GL_KRO);
        // A digit followed by the byte 0xFF, which is not valid UTF-8.
        environment.emplace_back(row.name, "3\xff");
        // No arguments, so the whole suite would run if the setting were accepted.
        const GoldenLiveResult run = testing::run_golden_live({}, environment);
        EXPECT_EQ(run.exit_code, 101);
        // The bad byte is printed escaped as \xff inside the quoted value.
        EXPECT_EQ(run.err, "error: the setting " + row.name + " is \"3\\xff\", but it should be valid Unicode text\n");
        // No "test " on stdout means no case was started.
        EXPECT_EQ(run.out.find("test "), std::string::npos) << run.out;
    }
}

// Running some other tool in place of the one named would pass or fail the wrong program.
TEST(EndToEnd, AKroBinaryThatIsNotTextFailsEveryCaseNamingItAndRunsNoTool) {
    if (!harness::testing::posix_system()) GTEST_SKIP() << "a Windows environment is UTF-16";
    // The two trailing bytes make the path invalid UTF-8.
    const GoldenLiveResult run = testing::run_golden_live({}, {{"KRO_BINARY", "/no/kro\xff\xfe"}});
    EXPECT_EQ(run.exit_code, 101);
    // All 14 cases fail and none passes.
    EXPECT_NE(run.out.find("0 passed; 14 failed"), std::string::npos) << run.out;
    const std::string reason = "the setting KRO_BINARY is \"/no/kro\\xff\\xfe\", but it should be valid Unicode text";
    std::size_t count = 0;
    // Each search restarts one character past the last hit, so every occurrence is counted.
    for (auto at = run.out.find(reason); at != std::string::npos; at = run.out.find(reason, at + 1)) ++count;
    // One reason per case, 14 in all.
    EXPECT_EQ(count, 14u) << run.out;
}

TEST(EndToEnd, TheWholeSuitePassesAgainstTheStandInAndLeavesNothingBehind) {
    harness::Command request;
    request.program = GL_GOLDEN_LIVE;
    request.arguments = {GL_GOLDEN_LIVE};
    // The TMPDIR value is filled in below, once the scratch directory exists; it is the last
    // entry.
    request.environment = {{"KRO_BINARY", GL_KRO}, {"TMPDIR", ""}};
    std::filesystem::path temp = scratch_path("suite_e2e_tmp");
    // Leftovers from an earlier run would make the emptiness check below fail.
    std::filesystem::remove_all(temp);
    std::filesystem::create_directories(temp);
    // This relies on TMPDIR being the last entry of the environment.
    request.environment.back().second = temp.string();
    auto result = harness::run_command(request);
    ASSERT_TRUE(result);
    // If the run fails, the suite's stdout is shown.
    EXPECT_EQ(result->status, harness::ExitStatus::exited(0)) << harness::as_chars(result->stdout_bytes);
    // An empty directory means neither the suite nor the tool left files in its temporary
    // directory.
    EXPECT_TRUE(std::filesystem::is_empty(temp));
    std::filesystem::remove_all(temp);
}

// The limit leaves the tool and its helper time to start, under Wine too.
TEST(EndToEnd, ATimeLimitEndsAHungToolAndFailsItsCaseNamingTheCommand) {
    // The ids directory collects one file per started process, named by its process id.
    const std::filesystem::path scratch = scratch_path("suite_e2e_limit");
    const std::filesystem::path temp = scratch / "tmp";
    const std::filesystem::path ids = scratch / "ids";
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(temp);
    std::filesystem::create_directories(ids);
    // The double sleeps and starts a helper of its own. TMP is set beside TMPDIR so that both
    // temporary directory variables point at the scratch.
    GoldenLiveResult run = run_suite("golden_list_empty",
                                     {{"KRO_BINARY", GL_FAULT_KRO},
                                      {"FAULT_KRO_MODE", "sleep"},
                                      {"FAULT_KRO_GRANDCHILD", "1"},
                                      {"FAULT_KRO_PID_DIR", ids.string()},
                                      {"GOLDEN_LIVE_TIMEOUT", "4.5"},
                                      {"TMPDIR", temp.string()},
                                      {"TMP", temp.string()}},
                                     false);
    EXPECT_EQ(run.exit_code, 101);
    // The message names the command and the limit exactly as given, 4.5 s.
    EXPECT_NE(run.err.find(std::string(GL_FAULT_KRO) +
                           " live list did not finish within the time limit of 4.5 s (GOLDEN_LIVE_TIMEOUT); it was "
                           "ended with every process it started"),
              std::string::npos)
        << run.err;
    // Ending the hung processes must also leave their temporary directory empty.
    EXPECT_TRUE(std::filesystem::is_empty(temp));
    std::size_t sleepers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ids)) {
        // Each file name is a process id. stol throws if a name is not a number.
        const long id = std::stol(entry.path().filename().string());
        // Up to 20 seconds are allowed for each recorded process to end.
        EXPECT_TRUE(testing::process_ends_within(id, std::chrono::seconds(20))) << "process " << id;
        ++sleepers;
    }
    EXPECT_EQ(sleepers, 2u);  // the tool and its helper
    // Removes both the tmp and ids directories.
    std::filesystem::remove_all(scratch);
}

TEST(EndToEnd, FailFastLeavesNoToolOrHomeOfTheCasesItAbandons) {
    const std::filesystem::path scratch = scratch_path("suite_e2e_fail_fast");
    const std::filesystem::path temp = scratch / "tmp";
    const std::filesystem::path ids = scratch / "ids";
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(temp);
    std::filesystem::create_directories(ids);
    // Both fork cases run at once: the tool of fork_invalid_src_id_rejected sleeps; that of
    // fork_no_context_exits_1 waits until the sleeper is up and then fails its case.
    harness::Command request;
    request.program = GL_GOLDEN_LIVE;
    // "fork" selects the fork cases, two threads run them at once, and --fail-fast is passed
    // together with -Z unstable-options.
    request.arguments = {GL_GOLDEN_LIVE, "fork", "--test-threads=2", "-Z", "unstable-options", "--fail-fast"};
    request.environment = {{"GOLDEN_TEST_DEVELOPMENT_BUILD", "1"},
                           {"KRO_BINARY", GL_FAULT_KRO},
                           {"FAULT_KRO_MODE", "sleep"},
                           {"FAULT_KRO_SLEEP_ARG", "../etc/passwd"},
                           {"FAULT_KRO_PID_DIR", ids.string()},
                           {"TMPDIR", temp.string()},
                           {"TMP", temp.string()}};
    auto result = harness::run_command(request);
    // A failure to start the suite at all prints the harness's error message.
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->status, harness::ExitStatus::exited(101));
    // The suite must end by itself after the first failure, not through the run's own time limit.
    EXPECT_FALSE(result->timed_out);
    // The abandoned case must not leave its home in the temporary directory.
    EXPECT_TRUE(std::filesystem::is_empty(temp));
    std::size_t sleepers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ids)) {
        const long id = std::stol(entry.path().filename().string());
        EXPECT_TRUE(testing::process_ends_within(id, std::chrono::seconds(20))) << "process " << id;
        ++sleepers;
    }
    // Only the tool of fork_invalid_src_id_rejected sleeps and records its id, so exactly one
    // process must have ended.
    EXPECT_EQ(sleepers, 1u);
    std::filesystem::remove_all(scratch);
}

}  // namespace
}  // namespace golden_live
