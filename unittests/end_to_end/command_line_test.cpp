// Runs the built suite with command lines that it must refuse, that ask for help, or that only
// look like options, and checks the status and both output streams.
#include <gtest/gtest.h>

#include "end_to_end_support.h"

namespace golden_live::end_to_end {
namespace {

// One command line the suite must refuse; `error` is the expected stderr text without its "error:
// " prefix and line break.
struct RefusalRow {
    std::string_view label;
    std::vector<std::string> arguments;
    // True picks gated_environment, which adds GOLDEN_TEST_DEVELOPMENT_BUILD, so these rows show
    // the refusal comes from something other than the missing development build.
    bool gated;
    // Extra variables appended after KRO_BINARY and TMPDIR, for errors that come from settings
    // rather than arguments.
    Environment settings;
    std::string_view error;
};

// Besides bad names and values, some rows pin an order: "--help --frobnicate" must still be
// refused because an unrecognised option beats help, and "--format json" with the development
// build but no "-Z unstable-options" is still refused.
std::vector<RefusalRow> refusal_rows() {
    return {
        {"unknown long option", {"--frobnicate"}, false, {}, "Unrecognized option: 'frobnicate'"},
        {"unknown short option", {"-qx"}, false, {}, "Unrecognized option: 'x'"},
        {"flag with a value", {"--list=yes"}, false, {}, "Option 'list' does not take an argument"},
        {"missing value", {"--test-threads"}, false, {}, "Argument to option 'test-threads' missing"},
        {"given twice", {"-q", "--quiet"}, false, {}, "Option 'quiet' given more than once"},
        {"argument error wins over help", {"--help", "--frobnicate"}, false, {}, "Unrecognized option: 'frobnicate'"},
        {"switch without the development build",
         {"-Z", "unstable-options"},
         false,
         {},
         "the option `Z` is only accepted on the development compiler"},
        {"json format with the development build but no switch",
         {"--format", "json"},
         true,
         {},
         "The \"json\" format is only accepted on the development compiler with -Z unstable-options"},
        {"junit format without the switch",
         {"--format=junit"},
         false,
         {},
         "The \"junit\" format is only accepted on the development compiler with -Z unstable-options"},
        {"shuffle without the switch",
         {"--shuffle"},
         false,
         {{"GOLDEN_TEST_SHUFFLE_SEED", "7"}},
         "The \"shuffle\" flag is only accepted on the development compiler with -Z unstable-options"},
        {"switch with another value", {"-Zstable"}, true, {}, "Unrecognized option to `Z`"},
        {"zero workers", {"--test-threads", "0"}, false, {}, "argument for --test-threads must not be 0"},
        {"worker count not a number",
         {"--test-threads", "-4"},
         false,
         {},
         "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
        {"colour in capitals",
         {"--color", "Always"},
         false,
         {},
         "argument for --color must be auto, always, or never (was Always)"},
        {"unknown format",
         {"--format", "xml"},
         false,
         {},
         "argument for --format must be pretty, terse, json or junit (was xml)"},
        {"seed too large",
         {"-Zunstable-options", "--shuffle-seed", "18446744073709551616"},
         true,
         {},
         "argument for --shuffle-seed must be a number (error: number too large to fit in target type)"},
        {"both ignored modes",
         {"--ignored", "--include-ignored"},
         false,
         {},
         "the options --include-ignored and --ignored are mutually exclusive"},
        {"integration time without a comma",
         {"-Zunstable-options", "--report-time"},
         true,
         {{"GOLDEN_TEST_TIME_INTEGRATION", "500"}},
         "Duration variable GOLDEN_TEST_TIME_INTEGRATION expected to have 2 numbers separated by comma, "
         "but got 500"},
        {"integration time not a number",
         {"-Zunstable-options", "--ensure-time"},
         true,
         {{"GOLDEN_TEST_TIME_INTEGRATION", "500,1s"}},
         "Duration value in variable GOLDEN_TEST_TIME_INTEGRATION is expected to be a number, but got 1s"},
        {"integration warn time over the critical time",
         {"-Zunstable-options", "--report-time"},
         true,
         {{"GOLDEN_TEST_TIME_INTEGRATION", "2000,500"}},
         "Test execution warn time should be less or equal to the critical time"},
        {"unit warn time over the critical time",
         {"-Zunstable-options", "--ensure-time"},
         true,
         {{"GOLDEN_TEST_TIME_UNIT", "100,50"}},
         "Test execution warn time should be less or equal to the critical time"},
        {"worker count setting",
         {},
         false,
         {{"GOLDEN_TEST_THREADS", "many"}},
         "the setting GOLDEN_TEST_THREADS is \"many\", but it should be a positive integer"},
    };
}

// Every row must exit 101, keep stdout empty and print exactly one stderr line, so a refusal never
// produces a partial report.
TEST(CommandLine, ARefusalIsOneErrorLineAndStatus101WithNothingRun) {
    for (const RefusalRow& row : refusal_rows()) {
        SCOPED_TRACE(row.label);
        // A fresh scratch directory per row, so temporary files left by one row cannot make
        // another row's emptiness check fail.
        ScratchDirectory scratch;
        Environment environment = row.gated ? gated_environment(scratch) : stand_in_environment(scratch);
        // Appended last, so each row's settings come after the base variables.
        environment.insert(environment.end(), row.settings.begin(), row.settings.end());
        ProgramRun run = run_suite(row.arguments, environment);
        EXPECT_EQ(run.exit_code, 101);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "error: " + std::string(row.error) + "\n");
        // Cases write their temporary files under TMPDIR, so an empty scratch/tmp shows the
        // refusal came before any case ran.
        EXPECT_TRUE(is_empty_directory(scratch.path() / "tmp")) << "a case ran";
    }
}

// The help text as the command-line tests keep it, with this program's path in the usage line.
std::string expected_help() {
    // The fixture starts with "Usage: golden_live "; that prefix is swapped for suite_path(), so
    // "Usage: golden_live X" becomes "Usage: " + suite_path() + " X", matching what the built
    // program prints with its own path.
    std::string help = read_file(GL_UNITTEST_DIR "/../runner/command_line/golden/help.txt");
    const std::string usage = "Usage: golden_live ";
    EXPECT_TRUE(help.starts_with(usage));
    return "Usage: " + suite_path() + " " + help.substr(usage.size());
}

// Shared by the help and separator tests; both always run with stand_in_environment, so no row
// needs a gate flag or extra settings.
struct HelpRow {
    std::string_view label;
    std::vector<std::string> arguments;
};

// Unlike an unknown option, a bad value ("--format bogus", "--test-threads 0") or a gated format
// or switch loses to help, which must then print the whole text with status 0.
TEST(CommandLine, HelpWinsOverValueAndGateErrorsAndEndsWithStatus0) {
    const HelpRow rows[] = {
        {"long", {"--help"}},
        {"short", {"-h"}},
        {"grouped with another flag", {"-qh"}},
        {"with a bad format", {"--help", "--format", "bogus"}},
        {"with a gated format", {"--format", "json", "-h"}},
        {"with a refused switch", {"-Zunstable-options", "--help"}},
        {"with zero workers", {"--test-threads", "0", "--help"}},
        {"with a filter and a listing", {"golden", "--list", "--help"}},
    };
    // Read once outside the loop because every row expects the same text.
    std::string help = expected_help();
    for (const HelpRow& row : rows) {
        SCOPED_TRACE(row.label);
        ScratchDirectory scratch;
        ProgramRun run = run_suite(row.arguments, stand_in_environment(scratch));
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, help);
        EXPECT_TRUE(is_empty_directory(scratch.path() / "tmp")) << "a case ran";
    }
}

// After "--", words such as "--list" or "--help" must be taken as filters, so the run selects
// nothing and matches the output of a plain filter that names no case.
TEST(CommandLine, AfterTheSeparatorAnOptionWordIsAFilterThatMatchesNothing) {
    const HelpRow rows[] = {
        {"--list after the separator", {"--", "--list"}},
        {"-q and --help after the separator", {"--", "-q", "--help"}},
        {"a plain filter", {"no_case_is_named_like_this"}},
    };
    for (const HelpRow& row : rows) {
        SCOPED_TRACE(row.label);
        ScratchDirectory scratch;
        ProgramRun run = run_suite(row.arguments, stand_in_environment(scratch));
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, "");
        // The summary's suite time changes between runs, so it is normalised before the
        // byte-for-byte comparison.
        expect_matches_golden(normalised_suite_time(run.out), "run_nothing_selected.txt");
    }
}

}  // namespace
}  // namespace golden_live::end_to_end
