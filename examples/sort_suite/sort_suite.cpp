// A small suite written with the golden test harness: each case runs an everyday program without
// a shell and checks its exit code and standard output against the golden files
// golden/<case>.exitcode and golden/<case>.stdout. SORT_SUITE_BLESS=1 rewrites them from what the
// programs did; a mismatch shows a line diff unless SORT_SUITE_DIFF=0.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/file_io.h"
#include "harness/golden.h"
#include "harness/harness.h"
#include "harness/settings.h"
#include "harness/temp_directory.h"

namespace {

// The prefix of every setting of this suite: SORT_SUITE_BLESS, SORT_SUITE_THREADS, ...
constexpr std::string_view settings_prefix = "SORT_SUITE_";

// The golden files and their settings; one for the whole program, since its hooks point at it.
harness::GoldenSuite& golden_suite() {
    static harness::GoldenSuite suite([] {
        harness::GoldenSetup setup;
        setup.settings_prefix = std::string(settings_prefix);
        setup.directory = harness::path_from_utf8(SUITE_SOURCE_DIR "/golden");
        setup.display_root = harness::path_from_utf8(SUITE_SOURCE_DIR);  // "golden/<case>.stdout"
        setup.diff_by_default = true;
        // wc names the files it counts by the paths it was given: the golden files write the
        // input directory %{input}, wherever the checkout lies.
        setup.redactions.add_value("input", SUITE_SOURCE_DIR "/input");
        return setup;
    }());
    return suite;
}

// A file of input/, which the programs read and never change.
std::string input_file(std::string_view name) { return SUITE_SOURCE_DIR "/input/" + std::string(name); }

// `program` (an absolute path the build found) with `arguments` after its name. The C locale
// keeps the output the same on every machine.
harness::Command make_command(std::string_view program, std::vector<std::string> arguments) {
    harness::Command command;
    command.program = harness::path_from_utf8(program);
    arguments.insert(arguments.begin(), harness::utf8_of(command.program.filename()));
    command.arguments = std::move(arguments);
    command.environment = {{"LC_ALL", "C"}};
    return command;
}

// Runs `command` and checks its exit code and standard output against the golden files
// <name>.exitcode and <name>.stdout (or writes them in bless mode); returns the run for further
// checks. Failures are reported at the case's own line.
harness::CommandResult check_golden(std::string_view name, const harness::Command& command,
                                    harness::SourceLocation location = harness::SourceLocation::current()) {
    auto run = harness::expect(golden_suite().run(command, location),
                               "cannot run " + harness::command_text(command.arguments), location);
    golden_suite().check_exit_code(run, name, location);
    golden_suite().check_stdout(run, name, location);
    return run;
}

void base64_wraps_encoded_lines() {
    check_golden("base64_wraps_encoded_lines", make_command(BASE64_PROGRAM, {"-w", "24", input_file("fruits.txt")}));
}

void cut_selects_fields() {
    check_golden("cut_selects_fields", make_command(CUT_PROGRAM, {"-d", ":", "-f", "1,3", input_file("fruits.txt")}));
}

void env_prints_only_given_variables() {
    check_golden("env_prints_only_given_variables", make_command(ENV_PROGRAM, {"-i", "GREETING=hello", "EMPTY="}));
}

void head_keeps_first_lines() {
    check_golden("head_keeps_first_lines", make_command(HEAD_PROGRAM, {"-n", "2", input_file("fruits.txt")}));
}

void printf_pads_fields() {
    check_golden("printf_pads_fields", make_command(PRINTF_PROGRAM, {"%05d|%-6s|\\n", "42", "apple"}));
}

// A failing program: printf prints what it could convert, names the rest on standard error and
// exits with 1, which golden/printf_rejects_trailing_garbage.exitcode holds.
void printf_rejects_trailing_garbage() {
    const auto run = check_golden("printf_rejects_trailing_garbage", make_command(PRINTF_PROGRAM, {"%d\\n", "12abc"}));
    harness::check(harness::utf8_lossy(run.stderr_bytes).find("12abc") != std::string::npos,
                   "printf names the argument it could not convert on standard error");
}

void seq_pads_to_equal_width() {
    check_golden("seq_pads_to_equal_width", make_command(SEQ_PROGRAM, {"-w", "8", "2", "14"}));
}

// A sort that hangs ends at the limit with everything it started, and the case fails naming the
// command; the limit is far above what sort needs, so a slow machine passes all the same. Without
// a limit of its own a run has SORT_SUITE_TIMEOUT's, if set.
void sort_orders_numbers_within_time_limit() {
    auto sort = make_command(SORT_PROGRAM, {"-n", input_file("numbers.txt")});
    sort.time_limit = std::chrono::seconds(10);
    check_golden("sort_orders_numbers_within_time_limit", sort);
}

// The program reads the bytes the command hands it on standard input.
void tr_uppercases_standard_input() {
    auto tr = make_command(TR_PROGRAM, {"a-z", "A-Z"});
    tr.standard_input = "golden files\n";
    check_golden("tr_uppercases_standard_input", tr);
}

void uniq_counts_adjacent_repeats() {
    check_golden("uniq_counts_adjacent_repeats", make_command(UNIQ_PROGRAM, {"-c", input_file("votes.txt")}));
}

// The input is made by the case in a directory of its own, removed with everything in it when
// the case ends (an interrupt removes it too). wc names the file it counts: run inside the
// directory, the output is the same wherever the directory lies.
void wc_counts_file_in_temp_directory() {
    const harness::TempDirectory directory = harness::make_temp_directory("sort_suite.");
    harness::expect_ok(directory.write_file("poem.txt", "roses are red\nviolets are blue\n"));
    auto wc = make_command(WC_PROGRAM, {"poem.txt"});
    wc.working_directory = directory.path();
    check_golden("wc_counts_file_in_temp_directory", wc);
}

// The input directory's path in the output is %{input} in the golden file (the suite's redaction).
void wc_names_input_files() {
    check_golden("wc_names_input_files",
                 make_command(WC_PROGRAM, {"-l", input_file("fruits.txt"), input_file("votes.txt")}));
}

// Sorted by name.
constexpr harness::TestCase registry[] = {
    harness::case_here("base64_wraps_encoded_lines", harness::returning<base64_wraps_encoded_lines>),
    harness::case_here("cut_selects_fields", harness::returning<cut_selects_fields>),
    harness::case_here("env_prints_only_given_variables", harness::returning<env_prints_only_given_variables>),
    harness::case_here("head_keeps_first_lines", harness::returning<head_keeps_first_lines>),
    harness::case_here("printf_pads_fields", harness::returning<printf_pads_fields>),
    harness::case_here("printf_rejects_trailing_garbage", harness::returning<printf_rejects_trailing_garbage>),
    harness::case_here("seq_pads_to_equal_width", harness::returning<seq_pads_to_equal_width>),
    harness::case_here("sort_orders_numbers_within_time_limit",
                       harness::returning<sort_orders_numbers_within_time_limit>),
    harness::case_here("tr_uppercases_standard_input", harness::returning<tr_uppercases_standard_input>),
    harness::case_here("uniq_counts_adjacent_repeats", harness::returning<uniq_counts_adjacent_repeats>),
    harness::case_here("wc_counts_file_in_temp_directory", harness::returning<wc_counts_file_in_temp_directory>),
    harness::case_here("wc_names_input_files", harness::returning<wc_names_input_files>),
};

}  // namespace

int main(int argc, char** argv) {
    harness::SuiteHooks own;
    own.settings_prefix = std::string(settings_prefix);
    own.source_root = SUITE_SOURCE_DIR "/";  // failed checks show as sort_suite.cpp:<line>:<column>
    // The golden settings are read before the first case; a "blessed <file>" line follows each rewrite.
    harness::run_harness(registry, argc, argv, golden_suite().hooks(std::move(own)));
    return 0;
}
