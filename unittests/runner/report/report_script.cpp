/*
 * Captures a report writer's bytes in a string and replays fixed event scripts through a
 * ReportFormatter in the order the run loop uses. MarkerTerminal and StringConsole both write into
 * a string, and suite_registry supplies a fixed list of integration cases for the reports to name.
 * play and final_tally both begin with start_tally and record each result through completed, with
 * the result's index as its sequence, so for the same script the tally play gives
 * on_suite_finished equals final_tally. After every writer call the writer's error is checked, and
 * the first error ends the replay.
 */
#include "report_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "unittests/support/golden_file.h"

namespace report_test {

using namespace harness;

// N is std::to_string of the colour, so colour 2 shows as "<fg 2>". A failed write is passed on as
// the error; otherwise the result is true.
Expected<bool> MarkerTerminal::set_foreground(TerminalColour colour) {
    if (auto error = sink_.write("<fg " + std::to_string(colour) + ">")) return error;
    return true;
}

// As with set_foreground, a write error is returned in place of true.
Expected<bool> MarkerTerminal::reset_colours() {
    if (auto error = sink_.write("<reset>")) return error;
    return true;
}

// Both kinds of output write into text_. It is declared before output_, so it is built first and
// destroyed after the output that refers to it.
StringConsole::StringConsole(bool coloured) {
    if (coloured) {
        output_ = std::make_unique<MarkerTerminal>(text_);
    } else {
        output_ = std::make_unique<PlainOutput>(std::make_unique<StringSink>(text_));
    }
}

// Every suite case has the source path with backslashes and a null body, so the reports name
// positions the way golden_live shows them.
TestCase suite_case(std::string_view name, std::uint32_t line) {
    return integration_test(name, "tests\\golden_live.cpp", line, nullptr);
}

// The list is built once, on the first call. Its entries are sorted by name, and the line numbers
// are only positions for the reports to name, in no particular order.
const std::vector<TestCase>& suite_registry() {
    static const std::vector<TestCase> registry = {
        suite_case("fork_invalid_src_id_rejected", 266),
        suite_case("fork_no_context_exits_1", 245),
        suite_case("golden_clear_psyche_none", 192),
        suite_case("golden_list_empty", 75),
        suite_case("golden_list_psyches_empty", 99),
        suite_case("golden_psyche_download_exists", 212),
        suite_case("golden_psyche_download_none", 170),
        suite_case("golden_pulse_wait_too_short", 148),
        suite_case("golden_unknown_cmd", 120),
        suite_case("pick_spec_all_online_agents_emits_all_live", 377),
        suite_case("pick_spec_one_offline_agent_emits_auto", 317),
        suite_case("pick_spec_resolve_invalid_id_returns_error", 423),
        suite_case("pick_spec_three_offline_agents_emits_pick_sorted_by_recency", 340),
        suite_case("pick_spec_zero_agents_emits_prompt_new", 291),
    };
    return registry;
}

ReportSettings settings_for(const RunScript& script) {
    ReportSettings settings;
    settings.multi_worker = script.several_workers;
    settings.time_limits = script.time_limits;
    settings.alignment_width = script.alignment_width;
    settings.show_output = script.show_output;
    return settings;
}

namespace {

// total is the script's count when one is given, otherwise the number of results. For example, 3
// results and no count give 3, while a count of 5 announces 5 even if only 3 results follow.
RunTally start_tally(const RunScript& script) {
    RunTally tally;
    tally.total = script.count.value_or(script.results.size());
    tally.filtered_out = script.filtered_out;
    return tally;
}

// The sequence is the result's index in the script, and the last two fields are left empty.
CompletedCase completed(const ScriptedResult& result, std::size_t sequence) {
    return {sequence, result.test_case, result.outcome, result.exec_time, result.output, {}, std::nullopt};
}

}  // namespace

// Records the results in script order, with the same show_output flag that play uses, so the two
// tallies agree.
RunTally final_tally(const RunScript& script) {
    RunTally tally = start_tally(script);
    for (std::size_t index = 0; index < script.results.size(); ++index) {
        tally.record(completed(script.results[index], index), script.show_output);
    }
    tally.exec_time = script.exec_time;
    return tally;
}

std::error_code play(ReportFormatter& writer, const RunScript& script) {
    RunTally tally = start_tally(script);
    writer.on_suite_started(tally.total, script.seed);
    if (auto error = writer.error()) return error;

    // With several workers, every case is started before any result arrives, sorted by name.
    // stable_sort keeps equal names in script order. For example, results b, a give the starts a,
    // b and then the finishes b, a.
    if (script.several_workers) {
        std::vector<const ScriptedResult*> handed_over;
        for (const ScriptedResult& result : script.results) handed_over.push_back(&result);
        std::stable_sort(handed_over.begin(), handed_over.end(), [](const auto* left, const auto* right) {
            return left->test_case.name < right->test_case.name;
        });
        for (const ScriptedResult* result : handed_over) {
            writer.on_case_started(result->test_case);
            if (auto error = writer.error()) return error;
        }
    }
    for (std::size_t index = 0; index < script.results.size(); ++index) {
        const ScriptedResult& result = script.results[index];
        if (!script.several_workers) {
            writer.on_case_started(result.test_case);
            if (auto error = writer.error()) return error;
        }
        // A long-running warning goes to the writer just before that case's result.
        if (result.running_long) {
            writer.on_case_running_long(result.test_case);
            if (auto error = writer.error()) return error;
        }
        writer.on_case_finished(completed(result, index));
        if (auto error = writer.error()) return error;
        // The tally counts a result only after the writer has seen it.
        tally.record(completed(result, index), script.show_output);
    }
    tally.exec_time = script.exec_time;
    writer.on_suite_finished(tally);
    return writer.error();
}

// Counts each entry as either a benchmark or a test, and counts ignored entries separately as
// well, so an ignored test counts twice. The same kind string is passed to the writer.
std::error_code play_listing(ReportFormatter& writer, const ListingScript& script) {
    writer.on_discovery_started();
    if (auto error = writer.error()) return error;
    DiscoveryCounts counts;
    for (const TestCase& entry : script.entries) {
        ++(entry.is_benchmark() ? counts.benchmarks : counts.tests);
        if (entry.ignore) ++counts.ignored;
        writer.on_case_discovered(entry, entry.is_benchmark() ? "benchmark" : "test");
        if (auto error = writer.error()) return error;
    }
    writer.on_discovery_completed(counts);
    return writer.error();
}

void expect_golden(const std::string& file_name, const std::string& actual) {
    // GL_UNITTEST_DIR comes from the build, so the golden files are found wherever the tests run
    // from.
    testing_support::expect_matches_golden_file(std::filesystem::path(GL_UNITTEST_DIR) / "golden" / file_name, actual);
}

}  // namespace report_test
