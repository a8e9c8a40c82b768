/*
 * Builds the fixed scripts that the report tests play and the tables that pair each script with
 * the format variants it is checked in. A run script holds results in the order they arrive, plus
 * run settings such as several workers, a seed, the filtered-out count, time limits, shown output
 * and an alignment width. Cases are taken from the suite registry by name, made from numbered
 * names, or built here in function-local statics that are made once and reused by later calls.
 * run_scenarios and listing_scenarios each build their table on first call and return that same
 * vector afterwards.
 */
#include "report_scenarios.h"

#include <string>

namespace report_test {

using namespace harness;

namespace {

// The uncoloured variants of every format; the coloured variants are added only in the table
// entries that list them.
const std::vector<Variant> all_formats = {pretty, terse, json, junit};

// The execution time stays nullopt; wrap the result in timed when a script needs one.
ScriptedResult passed(const TestCase& test_case, std::string output = {}) {
    return {test_case, CaseOutcome::ok(), std::nullopt, std::move(output)};
}

ScriptedResult failed(const TestCase& test_case, std::string output = {}) {
    return {test_case, CaseOutcome::failed(), std::nullopt, std::move(output)};
}

// Takes the result by value and returns the changed copy, so it wraps passed or failed directly,
// as report_time does.
ScriptedResult timed(ScriptedResult result, Duration exec_time) {
    result.exec_time = exec_time;
    return result;
}

// Linear search of the registry by name. A missing name throws logic_error, which surfaces at the
// first call of run_scenarios or listing_scenarios, since their tables are built there.
const TestCase& registered(std::string_view name) {
    for (const TestCase& test_case : suite_registry()) {
        if (test_case.name == name) return test_case;
    }
    throw std::logic_error("no registered case " + std::string(name));
}

// What a case thread captures for a failed check: the failure report ends the output.
std::string failure_report(std::string_view name, std::string_view message) {
    // The report starts with a line break, so it begins on a line of its own even after output
    // that lacks one, and it ends with the message line and its line break.
    return "\nthread '" + std::string(name) + "' (4242) panicked at tests\\golden_live.cpp:81:5:\n" +
           std::string(message) + "\n";
}

// A nullopt message gives an ignored case without a reason; ignored_among_two uses one of each
// kind.
TestCase ignored_case(std::string_view name, std::optional<std::string_view> message) {
    TestCase test_case = suite_case(name);
    test_case.ignore = true;
    test_case.ignore_message = message;
    return test_case;
}

// Returns no value at all; it exists only to give benchmark cases a bench body, since the scripts
// supply benchmark outcomes themselves.
BodyResult no_bench(Bencher&) { return std::nullopt; }

// A benchmark is a Unit case with a padded name and a BenchFn body, and its measured outcome comes
// from the script.
TestCase benchmark(std::string_view name) {
    TestCase test_case = suite_case(name);
    test_case.kind = CaseKind::Unit;
    test_case.pad_name = true;
    test_case.body = BenchFn{no_bench};
    return test_case;
}

// Names made for the scripts that need many cases; the storage lives for the whole program.
const TestCase& numbered_case(std::size_t number) {
    // Names are zero-padded to three digits: 7 becomes "case_007" and 42 becomes "case_042"; the
    // loop stops at 99, so padding never needs more than three digits.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (std::size_t index = 0; index < 100; ++index) {
            std::string digits = std::to_string(index);
            made.push_back("case_" + std::string(3 - digits.size(), '0') + digits);
        }
        return made;
    }();
    // Built after names, from the same list, so case number n carries the name at position n.
    static const std::vector<TestCase> cases = [] {
        std::vector<TestCase> made;
        for (const std::string& name : names) made.push_back(suite_case(name));
        return made;
    }();
    // at throws out_of_range for a number of 100 or more; the scripts here use numbers 0 to 92 at
    // most.
    return cases.at(number);
}

// Every registered case passes, in registry order, with the execution time left at its default.
RunScript all_pass() {
    RunScript script;
    for (const TestCase& test_case : suite_registry()) script.results.push_back(passed(test_case));
    return script;
}

// Several workers; the third result to arrive is the failing golden_list_empty.
RunScript one_failure_several_workers() {
    RunScript script;
    script.several_workers = true;
    const auto& registry = suite_registry();
    // Each of the fourteen registry indices from 0 to 13 appears exactly once, and index 13
    // arrives before 9; operator[] below is unchecked, so the registry must hold at least fourteen
    // cases.
    const std::vector<std::size_t> arrival = {1, 0, 3, 2, 4, 5, 6, 7, 8, 13, 9, 10, 11, 12};
    for (const std::size_t index : arrival) {
        const TestCase& test_case = registry[index];
        // The failing case is picked by its name, not by its position in the arrival order.
        if (test_case.name == "golden_list_empty") {
            script.results.push_back(failed(
                test_case,
                "running kro live list\n" + failure_report(test_case.name, "exit code mismatch for list_empty")));
        } else {
            script.results.push_back(passed(test_case));
        }
    }
    return script;
}

RunScript single_case() {
    RunScript script;
    script.results.push_back(passed(registered("golden_list_empty")));
    // One selected case plus 13 filtered out makes fourteen, the same total that nothing_selected
    // filters out entirely.
    script.filtered_out = 13;
    script.exec_time = 126ms;
    return script;
}

RunScript nothing_selected() {
    RunScript script;
    script.filtered_out = 14;
    // No results and a zero run time: the summary with nothing run.
    script.exec_time = 0ns;
    return script;
}

RunScript shuffled() {
    RunScript script;
    // A fixed seed, so the report of a shuffled run is the same every time; the order below is a
    // permutation of all fourteen indices.
    script.seed = 42;
    script.several_workers = true;
    const auto& registry = suite_registry();
    for (const std::size_t index : {7, 2, 12, 0, 9, 4, 13, 1, 6, 11, 3, 10, 8, 5}) {
        script.results.push_back(passed(registry[index]));
    }
    script.exec_time = 1999ms;
    return script;
}

// Passing cases arrive out of name order; two of them printed.
RunScript show_output() {
    RunScript script;
    // With shown output, passing cases print their capture too; one capture here lacks a final
    // line break and one passing case captured nothing.
    script.show_output = true;
    script.results = {
        passed(registered("pick_spec_zero_agents_emits_prompt_new"), "gamma\n"),
        passed(registered("fork_no_context_exits_1")),
        passed(registered("golden_unknown_cmd"), "alpha without line break"),
        failed(registered("golden_list_empty"),
               "printed before failing\n" + failure_report("golden_list_empty", "exit code mismatch for list_empty")),
    };
    return script;
}

RunScript show_output_silent() {
    RunScript script;
    script.show_output = true;
    // Both cases pass with empty captures, so shown output has nothing to print.
    script.results = {passed(registered("golden_unknown_cmd")), passed(registered("fork_no_context_exits_1"))};
    return script;
}

// Failures arrive out of name order, some with output, one not valid UTF-8, one with a harness
// message.
RunScript failures() {
    RunScript script;
    script.results = {
        failed(registered("pick_spec_one_offline_agent_emits_auto"),
               failure_report("pick_spec_one_offline_agent_emits_auto", "mode should be auto")),
        passed(registered("golden_unknown_cmd"), "passing output is not shown\n"),
        failed(registered("fork_no_context_exits_1")),
        failed(registered("golden_list_empty"), std::string("bytes \xFF\xFE and \xE2\x82 cut\n")),
        {registered("golden_clear_psyche_none"), CaseOutcome::failed_with("panicked after reporting success"),
         std::nullopt, "printed\n"},
    };
    script.exec_time = 3210ms;
    return script;
}

RunScript failures_silent() {
    RunScript script;
    script.results = {failed(registered("golden_unknown_cmd")), failed(registered("fork_no_context_exits_1")),
                      passed(registered("golden_list_empty"))};
    return script;
}

// Time suffixes around the integration thresholds (warn 0.5 s, critical 1 s).
RunScript report_time() {
    RunScript script;
    // Default limits; 499ms and 999'999'999ns sit just below the two thresholds, 500ms and 1s sit
    // exactly on them, and the failing case runs 2s, past the critical one.
    script.time_limits = TimeLimits{};
    script.results = {
        timed(passed(registered("fork_invalid_src_id_rejected")), 12ms),
        timed(passed(registered("fork_no_context_exits_1")), 499ms),
        timed(passed(registered("golden_clear_psyche_none")), 500ms),
        timed(passed(registered("golden_list_empty")), 999'999'999ns),
        timed(passed(registered("golden_list_psyches_empty")), 1s),
        timed(failed(registered("golden_unknown_cmd")), 2s),
    };
    return script;
}

// Time limits enforced; the only failure is a time-limit one.
RunScript time_limit_only() {
    RunScript script;
    TimeLimits limits;
    // Exceeding a limit now counts as a failure; the slow case's own 1250ms is above the 1 s
    // critical threshold, and it still carries output.
    limits.fail_on_excess = true;
    script.time_limits = limits;
    script.results = {
        timed(passed(registered("fork_no_context_exits_1")), 20ms),
        {registered("golden_list_empty"), CaseOutcome::time_limit_exceeded(), 1250ms, "slow output\n"},
        timed(passed(registered("golden_unknown_cmd")), 40ms),
    };
    return script;
}

RunScript ignored_with_message() {
    // Built once on first call and reused by later calls of this function.
    static const TestCase ignored = ignored_case("golden_needs_network", "needs network access");
    RunScript script;
    script.results = {{ignored, CaseOutcome::ignored(), std::nullopt, {}}};
    // One ignored case plus 14 filtered out; no case passes or fails.
    script.filtered_out = 14;
    return script;
}

RunScript ignored_among_two() {
    static const TestCase ignored = ignored_case("golden_needs_network", "needs network access");
    // The second ignored case has no message, so both ignored forms appear in one run, with a pass
    // between them.
    static const TestCase plain_ignored = ignored_case("golden_slow", std::nullopt);
    RunScript script;
    script.results = {{ignored, CaseOutcome::ignored(), std::nullopt, {}},
                      passed(registered("golden_list_empty")),
                      {plain_ignored, CaseOutcome::ignored(), std::nullopt, {}}};
    return script;
}

RunScript failure_first() {
    RunScript script;
    // The failure arrives before any pass, so it is the first result written.
    script.results = {failed(registered("fork_invalid_src_id_rejected")), passed(registered("fork_no_context_exits_1")),
                      passed(registered("golden_clear_psyche_none"))};
    return script;
}

// 89 passing cases, then a failure, then two more passes and an ignored one.
RunScript many_marks() {
    RunScript script;
    // Ninety-three results in all: numbered cases 0 to 88 pass, 89 fails, 90 and 91 pass, and 92
    // is ignored.
    for (std::size_t index = 0; index < 89; ++index) script.results.push_back(passed(numbered_case(index)));
    script.results.push_back(failed(numbered_case(89)));
    script.results.push_back(passed(numbered_case(90)));
    script.results.push_back(passed(numbered_case(91)));
    script.results.push_back({numbered_case(92), CaseOutcome::ignored(), std::nullopt, {}});
    return script;
}

RunScript exactly_87_marks() {
    RunScript script;
    // Only passes, cases 0 to 86.
    for (std::size_t index = 0; index < 87; ++index) script.results.push_back(passed(numbered_case(index)));
    return script;
}

// Names and texts that the machine-readable formats must escape.
RunScript escaped_texts() {
    // Built here because their names carry characters no registered case has; they stay for the
    // whole program as statics.
    static const TestCase quote = suite_case("quote\"and\\backslash");
    static const TestCase controls = suite_case("tab\there esc\x1b del\x7f nul-free \x01\x1f bs\b ff\f cr\r");
    static const TestCase markup = suite_case("markup <&'> \xC3\xBC\xE2\x9C\x93");
    RunScript script;
    // Output is shown, so the passing case's capture is written as well and must be escaped too.
    script.show_output = true;
    script.results = {
        passed(quote, "said \"hi\"\tand \x1b[31mred\x1b[0m\n"),
        failed(controls, "line one\nline two\r\n"),
        {markup, CaseOutcome::failed_with("panic did not contain expected string\n      panic message: \"a<b & c\""),
         std::nullopt, "out\n"},
    };
    return script;
}

// The CDATA wrapping of captured output, in failing cases and in a passing one shown on request.
RunScript cdata() {
    RunScript script;
    script.show_output = true;
    // Captures hold the CDATA end sequence, a capture that is only line breaks, and a passing
    // case's capture that is shown only because show_output is set.
    script.results = {
        failed(registered("fork_invalid_src_id_rejected"), "a]]>b"),
        failed(registered("fork_no_context_exits_1"), "x\n"),
        failed(registered("golden_clear_psyche_none"), "\n\n"),
        failed(registered("golden_list_empty"), "a<?b"),
        passed(registered("golden_unknown_cmd"), "ok <?xml ]]> output\nsecond line\n"),
        failed(registered("golden_list_psyches_empty"), std::string("control \x1b[1m and \x01 bytes\n")),
    };
    return script;
}

// Annotations of the case line head and the testcase names of every case kind.
RunScript case_kinds() {
    // Each case is made once by a lambda; all are Unit, Documentation or Unknown kinds with one
    // attribute set apiece.
    static const TestCase should_panic = [] {
        TestCase test_case = suite_case("must_fail");
        test_case.kind = CaseKind::Unit;
        test_case.expected_failure.mode = ShouldFail::Yes;
        return test_case;
    }();
    static const TestCase compile_fail = [] {
        TestCase test_case = suite_case("src/lib - Thing (line 12)");
        test_case.kind = CaseKind::Documentation;
        test_case.compile_fail = true;
        return test_case;
    }();
    static const TestCase build_only = [] {
        // The name has spaces at both ends.
        TestCase test_case = suite_case("  src/main - run (line 3)  ");
        test_case.kind = CaseKind::Documentation;
        test_case.build_only = true;
        return test_case;
    }();
    static const TestCase ignored_should_panic = [] {
        TestCase test_case = suite_case("outer::inner::ignored_must_fail");
        test_case.kind = CaseKind::Unit;
        test_case.ignore = true;
        // Ignored and expecting a failure with text at once, with a nested name.
        test_case.expected_failure.mode = ShouldFail::YesWithText;
        return test_case;
    }();
    static const TestCase nested_unit = [] {
        TestCase test_case = suite_case("outer::inner::leaf");
        test_case.kind = CaseKind::Unit;
        return test_case;
    }();
    static const TestCase unknown = [] {
        TestCase test_case = suite_case("no_kind");
        test_case.kind = CaseKind::Unknown;
        return test_case;
    }();
    static const TestCase doc_without_separator = [] {
        TestCase test_case = suite_case("doc without separator");
        test_case.kind = CaseKind::Documentation;
        return test_case;
    }();
    RunScript script;
    // Six cases pass and the ignored one gets an ignored outcome, in the order they are written to
    // the report.
    script.results = {passed(should_panic),         passed(compile_fail),
                      passed(build_only),           {ignored_should_panic, CaseOutcome::ignored(), std::nullopt, {}},
                      passed(nested_unit),          passed(unknown),
                      passed(doc_without_separator)};
    return script;
}

// The static benchmark cases are shared by benchmarks(false) and benchmarks(true); only the worker
// setting differs between the two scripts.
RunScript benchmarks(bool several_workers) {
    static const TestCase short_bench = benchmark("bench_a");
    static const TestCase long_bench = benchmark("bench_longer_name");
    static const TestCase long_name = benchmark("bench_name_longer_than_width");
    RunScript script;
    script.several_workers = several_workers;
    // "bench_a" has 7 characters, "bench_longer_name" exactly 17 and
    // "bench_name_longer_than_width" 28, so the names fall short of, meet and pass this width.
    script.alignment_width = 17;
    script.results = {
        passed(registered("golden_list_empty")),
        {short_bench, CaseOutcome::measured({1234567.891, 12.5, 0, 9876543.25}), std::nullopt, {}},
        {long_bench, CaseOutcome::measured({12.5, 1000000, 250, 0.5}), std::nullopt, {}},
        {long_name, CaseOutcome::measured({999.994, 0.004, 0, 3}), std::nullopt, {}},
    };
    return script;
}

RunScript long_running() {
    RunScript script;
    script.several_workers = true;
    // Several workers; after one plain pass, two results set the extra trailing field, one passing
    // and one failing.
    script.results = {passed(registered("fork_no_context_exits_1")),
                      {registered("golden_list_empty"), CaseOutcome::ok(), std::nullopt, {}, true},
                      {registered("golden_unknown_cmd"), CaseOutcome::failed(), std::nullopt, {}, true}};
    return script;
}

}  // namespace

const std::vector<Scenario>& run_scenarios() {
    // Built once on first call. Each entry gives the scenario name, which also starts its golden
    // file names and is looked up by name in the error tests, its script, and the variants it is
    // checked in.
    static const std::vector<Scenario> scenarios = {
        {"all_pass", all_pass(), {pretty, pretty_colour, terse, terse_colour, json, junit}},
        {"one_failure_several_workers",
         one_failure_several_workers(),
         {pretty, pretty_colour, terse, terse_colour, json, junit}},
        {"single_case", single_case(), all_formats},
        {"nothing_selected", nothing_selected(), all_formats},
        {"shuffled", shuffled(), all_formats},
        {"show_output", show_output(), all_formats},
        {"show_output_silent", show_output_silent(), {pretty, terse}},
        {"failures", failures(), all_formats},
        {"failures_silent", failures_silent(), {pretty, terse}},
        {"report_time", report_time(), {pretty, pretty_colour, terse, json, junit}},
        {"time_limit_only", time_limit_only(), {pretty, pretty_colour, terse, terse_colour, json, junit}},
        {"ignored_with_message", ignored_with_message(), {pretty, pretty_colour, terse, terse_colour, json, junit}},
        {"ignored_among_two", ignored_among_two(), all_formats},
        {"failure_first", failure_first(), {terse, terse_colour}},
        {"many_marks", many_marks(), {terse}},
        {"exactly_87_marks", exactly_87_marks(), {terse}},
        {"escaped_texts", escaped_texts(), all_formats},
        {"cdata", cdata(), {junit, json}},
        {"case_kinds", case_kinds(), {pretty, junit}},
        {"benchmarks_one_worker", benchmarks(false), {pretty, pretty_colour, terse, json, junit}},
        {"benchmarks_several_workers", benchmarks(true), {pretty, terse}},
        {"long_running", long_running(), {pretty, terse, json}},
    };
    return scenarios;
}

const std::vector<ListingScenario>& listing_scenarios() {
    // The ignored case's message holds quotes, and the bench case is listed beside ordinary cases
    // in listing_mixed.
    static const TestCase ignored = ignored_case("golden_needs_network", "needs \"network\"");
    static const TestCase bench = benchmark("bench_a");
    // Each listing script is just a list of cases: the whole registry, none at all, one case, or a
    // mix; no listing is checked as JUnit.
    static const std::vector<ListingScenario> scenarios = {
        {"listing_suite", {suite_registry()}, {pretty, terse, json}},
        {"listing_empty", {{}}, {pretty, terse, json}},
        {"listing_single", {{registered("golden_list_empty")}}, {pretty}},
        {"listing_mixed", {{registered("golden_list_empty"), ignored, bench}}, {pretty, terse, json}},
    };
    return scenarios;
}

}  // namespace report_test
