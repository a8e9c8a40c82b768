// What a run does with the settings of CI servers and build-system test runners: a JUnit file
// beside the report, a runner's filter, the premature-exit marker, NO_COLOR; and the run's
// refusals that come before any case: duplicate names. Also the separator of failure positions.
#include "runner/run_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "harness/text.h"
#include "toolkit/failure_report.h"
#include "unittests/runner/recording_formatter.h"
#include "unittests/support/file_name_probe.h"
#include "unittests/support/string_sink.h"

namespace harness {
namespace {

using testing::Recording;
using testing::RecordingFormatter;
namespace fs = std::filesystem;

// A case body that does nothing and returns no result; the expected event lists record such a case
// as "finished … ok".
BodyResult passes() { return std::nullopt; }

// A case body that prints a line and then fails a check of 3 against 1. The tests look for the
// printed line in the JUnit system-out, for the check's message in the failure element, and for
// the failure position in the case output.
BodyResult prints_then_fails_check() {
    print("printed before\n");
    check_eq(3, 1, "exit code mismatch for list_empty");
    return std::nullopt;
}

// Case bodies take no arguments, so the test and looks_for_the_marker share these globals. Each
// test sets marker_path and clears marker_seen before the run that reads them.
std::atomic<bool> marker_seen{false};
fs::path marker_path;
BodyResult looks_for_the_marker() {
    // Records whether the marker file exists at the moment this case runs, that is, while the run
    // is under way.
    marker_seen = fs::exists(marker_path);
    return std::nullopt;
}

// Every case is registered with the same file, spelled with backslashes, and the same line. The
// separator test at the end depends on that backslash spelling.
TestCase make_case(std::string_view name, TestFn body = passes) {
    return integration_test(name, "unittests\\runner\\runner_settings_test.cpp", 10, body);
}

// Reads the file as raw bytes. A file that cannot be opened yields an empty string, so the find
// checks below then fail and print the empty document.
std::string read_whole(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class RunnerSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory name carries the process id, so separate test processes use separate
        // directories. Removing it first clears anything left from an earlier run.
        directory =
            fs::temp_directory_path() / ("runner_settings_test_" + std::to_string(platform::current_process_id()));
        fs::remove_all(directory);
        fs::create_directories(directory);
        // Names in not_text win over names in environment. A name in neither map comes back unset
        // (nullopt), which the rows below keep apart from a name set to an empty string.
        hooks.environment = [this](const std::string& name) -> SettingValue {
            if (const auto found = not_text.find(name); found != not_text.end()) {
                return SettingValue::not_text(found->second);
            }
            const auto found = environment.find(name);
            if (found == environment.end()) return std::nullopt;
            return found->second;
        };
        // The run's standard output goes into stdout_text instead of the real stdout.
        hooks.standard_output = [this]() -> OutputSink& { return stdout_sink; };
        hooks.error_line = [this](std::string_view line) { error_lines.emplace_back(line); };
        // Each console the run asks for is recorded by its colour flag, so
        // NoColourLeavesAlwaysColoured can see what each run requested. The console writes plain
        // text into `console`.
        hooks.make_output = [this](const settings::Lookup&, bool colour) -> std::unique_ptr<ConsoleOutput> {
            colour_requests.push_back(colour);
            return std::make_unique<PlainOutput>(std::make_unique<StringSink>(console));
        };
        // The run's formatter is replaced whatever format and settings it asks for. The recording
        // formatter logs each event as a string into `recording`.
        hooks.make_formatter = [this](ReportFormat, ConsoleOutput&, const ReportSettings&) {
            return std::make_unique<RecordingFormatter>(recording);
        };
        // This name is what the JUnit document shows as the testsuite name.
        hooks.suite_name = "probe";
    }
    void TearDown() override { fs::remove_all(directory); }

    // Only the recording and the error lines are reset per call. The environment, not_text and the
    // hooks persist, so rows and later runs in one test see what earlier steps set.
    int run(std::span<const TestCase> registry, RunOptions options = one_worker()) {
        recording = {};
        error_lines.clear();
        return run_with_options(registry, options, hooks);
    }
    // A single worker keeps the recorded events in the fixed order that the exact event
    // comparisons below expect.
    static RunOptions one_worker() {
        RunOptions options;
        options.worker_count = 1;
        return options;
    }
    // Strips the 8-character "started " prefix, so "started a" gives "a", in the order the cases
    // started.
    std::vector<std::string> started() const {
        std::vector<std::string> names;
        for (const std::string& event : recording.events) {
            if (event.starts_with("started ")) names.push_back(event.substr(8));
        }
        return names;
    }

    fs::path directory;
    std::map<std::string, std::string> environment;
    std::map<std::string, SettingValue::Native> not_text;  // set to values that are not text
    std::string console;
    std::vector<bool> colour_requests;
    std::string stdout_text;
    // The sink holds a reference to stdout_text. Members are built in declaration order, which is
    // why stdout_text is declared first.
    StringSink stdout_sink{stdout_text};
    std::vector<std::string> error_lines;
    Recording recording;
    RunHooks hooks;
};

TEST_F(RunnerSettingsTest, AJunitFileIsWrittenBesideTheReportWhicheverSettingNamesIt) {
    struct Row {
        std::string_view label;
        std::map<std::string, std::string> settings;
        std::string written;  // the file name that gets the document; empty: none
    };
    // The suite's own setting is preferred over XML_OUTPUT_FILE. An empty own value counts as
    // unset and falls through to the runner's setting, while an empty runner value alone writes
    // nothing.
    const Row rows[] = {
        {"the suite's own", {{"GOLDEN_TEST_JUNIT_FILE", "own.xml"}}, "own.xml"},
        {"a runner's", {{"XML_OUTPUT_FILE", "runner.xml"}}, "runner.xml"},
        {"the suite's own wins", {{"GOLDEN_TEST_JUNIT_FILE", "own.xml"}, {"XML_OUTPUT_FILE", "runner.xml"}}, "own.xml"},
        {"an empty value is no value",
         {{"GOLDEN_TEST_JUNIT_FILE", ""}, {"XML_OUTPUT_FILE", "runner.xml"}},
         "runner.xml"},
        {"empty only", {{"XML_OUTPUT_FILE", ""}}, ""},
        {"none", {}, ""},
    };
    const TestCase registry[] = {make_case("a"), make_case("b", prints_then_fails_check)};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        environment.clear();
        for (const auto& [name, file] : row.settings)
            environment[name] = file.empty() ? "" : (directory / file).string();
        // The run fails only because case b fails. Writing the JUnit file adds no error line.
        EXPECT_EQ(run(registry), failure_exit_status);
        EXPECT_TRUE(error_lines.empty());
        const std::vector<std::string> expected = {"suite 2",   "started a",         "finished a ok",
                                                   "started b", "finished b failed", "end"};
        EXPECT_EQ(recording.events, expected);
        std::vector<std::string> files;
        // Listing the whole directory checks that exactly the expected file was written and
        // nothing else.
        for (const auto& entry : fs::directory_iterator(directory)) files.push_back(entry.path().filename().string());
        if (row.written.empty()) {
            EXPECT_TRUE(files.empty());
            continue;
        }
        ASSERT_EQ(files, std::vector<std::string>{row.written});
        const std::string document = read_whole(directory / row.written);
        // Removing the document leaves the directory empty, so the next row's check starts from
        // nothing.
        fs::remove(directory / row.written);
        // Two cases ran and only b failed, giving tests="2" and failures="1".
        EXPECT_NE(document.find("<testsuite name=\"probe\" tests=\"2\" failures=\"1\" errors=\"0\" skipped=\"0\""),
                  std::string::npos)
            << document;
        // The failure message is check_eq's fixed wording followed by the message the check was
        // given. The body text then begins with the failing case's name, b.
        EXPECT_NE(document.find("<failure message=\"assertion `left == right` failed: exit code mismatch for "
                                "list_empty\" type=\"assert\">\nthread 'b' ("),
                  std::string::npos)
            << document;
        // The line printed before the failed check is captured into the failing case's system-out.
        EXPECT_NE(document.find("<system-out>printed before\n</system-out>"), std::string::npos) << document;
    }
}

// With fail_fast, the failure of a stops the run before b starts. The file therefore counts one
// test and never names b.
TEST_F(RunnerSettingsTest, FailFastStillWritesTheCasesThatFinished) {
    environment["GOLDEN_TEST_JUNIT_FILE"] = (directory / "report.xml").string();
    const TestCase registry[] = {make_case("a", prints_then_fails_check), make_case("b")};
    RunOptions options = one_worker();
    options.fail_fast = true;
    EXPECT_EQ(run(registry, options), failure_exit_status);
    const std::string document = read_whole(directory / "report.xml");
    EXPECT_NE(document.find("tests=\"1\" failures=\"1\""), std::string::npos) << document;
    EXPECT_EQ(document.find("name=\"b\""), std::string::npos) << document;
}

TEST_F(RunnerSettingsTest, AJunitFileThatCannotBeWrittenIsAnErrorAfterTheReport) {
    struct Row {
        std::string setting;
        fs::path path;
    };
    // One path has a missing parent directory. The other is the test directory itself, which
    // already exists as a directory.
    const Row rows[] = {
        {"GOLDEN_TEST_JUNIT_FILE", directory / "missing" / "report.xml"},
        {"XML_OUTPUT_FILE", directory},  // a directory cannot be replaced by the file
    };
    const TestCase registry[] = {make_case("a")};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.setting);
        environment = {{row.setting, row.path.string()}};
        EXPECT_EQ(run(registry), failure_exit_status);
        // The report still reaches its end event; the write error comes after it as the only error
        // line.
        EXPECT_EQ(recording.events.back(), "end");
        ASSERT_EQ(error_lines.size(), 1u);
        // The message quotes the path with quoted_text and names the setting that supplied it.
        EXPECT_TRUE(error_lines[0].starts_with("error: could not write the JUnit file " +
                                               quoted_text(row.path.string()) + " that " + row.setting + " names: "))
            << error_lines[0];
    }
}

TEST_F(RunnerSettingsTest, TheRunnersFilterNarrowsTheCommandLinesFiltersInRunsAndListings) {
    struct Row {
        std::string_view label;
        std::optional<std::string> runner_filter;
        std::vector<std::string> filters;
        bool exact;
        std::vector<std::string> expected;
    };
    // The runner's filter and the command-line filters must both match. For example, with "list"
    // plus {"one","fork"}, fork_exits_1 matches "fork" but not "list", so only golden_list_one
    // remains. An empty runner filter filters nothing.
    const Row rows[] = {
        {"alone", "list", {}, false, {"golden_list_empty", "golden_list_one"}},
        {"with a filter: both must match", "list", {"one", "fork"}, false, {"golden_list_one"}},
        {"exact", "golden_list_one", {}, true, {"golden_list_one"}},
        {"exact matches whole names only", "list", {}, true, {}},
        {"empty is no filter", "", {"fork"}, false, {"fork_exits_1"}},
        {"unset", std::nullopt, {}, false, {"fork_exits_1", "golden_list_empty", "golden_list_one"}},
    };
    const TestCase registry[] = {make_case("fork_exits_1"), make_case("golden_list_empty"),
                                 make_case("golden_list_one")};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        environment.clear();
        // nullopt leaves TESTBRIDGE_TEST_ONLY unset, which differs from the empty-string row that
        // sets it to "".
        if (row.runner_filter) environment["TESTBRIDGE_TEST_ONLY"] = *row.runner_filter;
        RunOptions options = one_worker();
        options.filters = row.filters;
        options.exact = row.exact;
        EXPECT_EQ(run(registry, options), 0);
        EXPECT_EQ(started(), row.expected);

        // The same options are used with listing on, so a listing must select exactly the cases
        // the run started.
        options.list = true;
        EXPECT_EQ(run(registry, options), 0);
        std::vector<std::string> listed;
        for (const std::string& event : recording.events) {
            // Takes the text between the 11-character "discovered " prefix and the event's last
            // space. Whatever the recorder writes after the name is dropped.
            if (event.starts_with("discovered ")) listed.push_back(event.substr(11, event.rfind(' ') - 11));
        }
        EXPECT_EQ(listed, row.expected);
    }
}

TEST_F(RunnerSettingsTest, ThePrematureExitFileExistsOnlyWhileTheRunIsUnderWay) {
    marker_path = directory / "premature_exit";
    environment["TEST_PREMATURE_EXIT_FILE"] = marker_path.string();
    const TestCase registry[] = {make_case("a", looks_for_the_marker), make_case("b", prints_then_fails_check)};
    marker_seen = false;
    EXPECT_EQ(run(registry), failure_exit_status);
    // Case a saw the marker, so the file existed while cases ran; the next check shows it was
    // removed when the run ended.
    EXPECT_TRUE(marker_seen);
    EXPECT_FALSE(fs::exists(marker_path));

    // Default options with listing on; a listing must leave no marker file behind.
    RunOptions listing;
    listing.list = true;
    EXPECT_EQ(run(registry, listing), 0);
    EXPECT_FALSE(fs::exists(marker_path));

    // A run that stops on an error still ends normally.
    environment["GOLDEN_TEST_THREADS"] = "0";
    RunOptions defaults;
    EXPECT_EQ(run(registry, defaults), failure_exit_status);
    EXPECT_FALSE(fs::exists(marker_path));
}

TEST_F(RunnerSettingsTest, APrematureExitFileThatCannotBeCreatedStopsBeforeAnyCase) {
    const fs::path unreachable = directory / "missing" / "premature_exit";
    environment["TEST_PREMATURE_EXIT_FILE"] = unreachable.string();
    marker_seen = false;
    const TestCase registry[] = {make_case("a", looks_for_the_marker)};
    // The marker cannot be created in a missing directory. The run fails before any event is
    // recorded, so case a never runs.
    EXPECT_EQ(run(registry), failure_exit_status);
    EXPECT_TRUE(recording.events.empty());
    ASSERT_EQ(error_lines.size(), 1u);
    EXPECT_TRUE(error_lines[0].starts_with("error: could not create the file " + quoted_text(unreachable.string()) +
                                           " that TEST_PREMATURE_EXIT_FILE names: "))
        << error_lines[0];
}

TEST_F(RunnerSettingsTest, DuplicateCaseNamesStopARunOrAListingBeforeAnyCase) {
    // The name "b" appears twice. The expected error names it once.
    const TestCase registry[] = {make_case("a"), make_case("b"), make_case("c"), make_case("b")};
    // Both a run and a listing must refuse before any event, with the same single error line.
    for (const bool list : {false, true}) {
        SCOPED_TRACE(list ? "listing" : "run");
        RunOptions options = one_worker();
        options.list = list;
        EXPECT_EQ(run(registry, options), failure_exit_status);
        EXPECT_TRUE(recording.events.empty());
        EXPECT_EQ(error_lines, std::vector<std::string>{
                                   "error: more than one case is named \"b\"; every case needs a name of its own"});
    }
}

TEST_F(RunnerSettingsTest, NoColourLeavesAlwaysColoured) {
    // NO_COLOR is set to "1" for all three runs.
    environment["NO_COLOR"] = "1";
    const TestCase registry[] = {make_case("a")};
    RunOptions options = one_worker();
    for (const ColorMode mode : {ColorMode::Always, ColorMode::Auto, ColorMode::Never}) {
        options.color = mode;
        EXPECT_EQ(run(registry, options), 0);
    }
    // One request per run, in mode order. Always still asks for colour under NO_COLOR, while Auto
    // and Never do not.
    EXPECT_EQ(colour_requests, (std::vector<bool>{true, false, false}));
}

// Bytes that are not UTF-8 (POSIX), or UTF-16 with an unpaired surrogate (Windows), after `text`.
SettingValue::Native not_text_after(std::string_view text) {
    using Unit = SettingValue::Native::value_type;
    // The readable text comes first, so the quoted form of the value still shows it before the one
    // invalid unit.
    SettingValue::Native native(text.begin(), text.end());
    native.push_back(static_cast<Unit>(sizeof(Unit) == 1 ? 0xFF : 0xD800));
    return native;
}

// The paths are used as the system gave them; a filter must be text.
TEST_F(RunnerSettingsTest, SettingsThatAreNotTextArePathsOrRefused) {
    const TestCase registry[] = {make_case("a")};
    // A runner filter that is not text is refused: the run starts no case and reports one error.
    not_text["TESTBRIDGE_TEST_ONLY"] = not_text_after("a");
    EXPECT_EQ(run(registry), 101);
    EXPECT_TRUE(started().empty());
    // The expected message quotes the value the same way SettingValue::quoted does.
    const SettingValue shown = SettingValue::not_text(not_text_after("a"));
    EXPECT_EQ(error_lines, std::vector<std::string>{"error: the setting TESTBRIDGE_TEST_ONLY is " + shown.quoted() +
                                                    ", but it should be valid Unicode text"});
    // Cleared so the path checks below run without the refused filter.
    not_text.clear();

    // Each name is the directory's native form plus an unreadable tail. The files therefore land
    // inside the test directory, which TearDown removes.
    const SettingValue::Native junit = (directory / "").native() + not_text_after("junit.xml");
    const SettingValue::Native marker = (directory / "").native() + not_text_after("marker");
    if (!testing::can_make_file_named(junit)) {
        GTEST_SKIP() << "this file system cannot hold a name that is not text (Wine: UTF-8 names)";
    }
    not_text["GOLDEN_TEST_JUNIT_FILE"] = junit;
    not_text["TEST_PREMATURE_EXIT_FILE"] = marker;
    // looks_for_the_marker checks this path, built from the same native units the setting holds.
    marker_path = fs::path(marker);
    const TestCase marking[] = {make_case("a", looks_for_the_marker)};
    // The paths are used as given: the marker exists during the case, is gone afterwards, and the
    // JUnit file holds a testcase element, with no errors.
    EXPECT_EQ(run(marking), 0);
    EXPECT_TRUE(marker_seen);
    EXPECT_FALSE(fs::exists(fs::path(marker)));
    EXPECT_NE(read_whole(fs::path(junit)).find("<testcase "), std::string::npos);
    EXPECT_TRUE(error_lines.empty());
}

// Another suite's failure positions use its platform's separator unless it asks for another.
TEST_F(RunnerSettingsTest, FailurePositionsUseThePlatformsSeparatorUnlessTheSuiteAsks) {
    // The root as this build names the file (a compiler cache may make the path relative).
    const std::string_view file = SourceLocation::current().file_name();
    // The root is this file's compiled name up to "unittests". For example,
    // a/b/unittests/runner/x.cpp gives a/b/, so positions are shown relative to it.
    hooks.suite.source_root = std::string(file.substr(0, file.rfind("unittests")));
    // make_preferred turns the slashes into the platform's separator: backslashes on Windows,
    // unchanged on POSIX.
    const std::string platform_path = fs::path("unittests/runner/runner_settings_test.cpp").make_preferred().string();
    struct Row {
        std::optional<char> asked;
        std::string path;
    };
    // With no separator asked, the registered backslash path is shown with the platform separator.
    // Asking for a backslash keeps it as written.
    const Row rows[] = {{std::nullopt, platform_path}, {'\\', "unittests\\runner\\runner_settings_test.cpp"}};
    const TestCase registry[] = {make_case("a", prints_then_fails_check)};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        // The hooks persist across rows, so each row sets its own separator before running.
        hooks.suite.path_separator = row.asked;
        EXPECT_EQ(run(registry), failure_exit_status);
        ASSERT_EQ(recording.finished.size(), 1u);
        // The path must sit between ") panicked at " and the colon that follows it.
        EXPECT_NE(recording.finished[0].output.find(") panicked at " + row.path + ":"), std::string::npos)
            << recording.finished[0].output;
    }
}

}  // namespace
}  // namespace harness
