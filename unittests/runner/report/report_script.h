// Drives a report writer the way the run loop does, from a fixed script of events, into an output
// backed by a string; a terminal that shows colour calls as visible markers; golden files.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/console/console_output.h"
#include "runner/outcome.h"
#include "runner/report/report_formatter.h"
#include "unittests/support/string_sink.h"

namespace report_test {

using harness::Duration;
using namespace std::chrono_literals;

// Shows colour calls as "<fg N>" and "<reset>" in the text, so goldens show where colour goes.
class MarkerTerminal final : public harness::ConsoleOutput {
public:
    explicit MarkerTerminal(std::string& text) : sink_(text) {}
    [[nodiscard]] std::error_code write(std::string_view bytes) override { return sink_.write(bytes); }
    [[nodiscard]] std::error_code flush() override { return sink_.flush(); }
    [[nodiscard]] harness::Expected<bool> set_foreground(harness::TerminalColour colour) override;
    [[nodiscard]] harness::Expected<bool> reset_colours() override;

private:
    harness::StringSink sink_;
};

// A console output whose bytes land in text(): plain, or (coloured) a marker terminal.
class StringConsole {
public:
    explicit StringConsole(bool coloured);
    StringConsole(const StringConsole&) = delete;
    StringConsole& operator=(const StringConsole&) = delete;

    harness::ConsoleOutput& output() { return *output_; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::unique_ptr<harness::ConsoleOutput> output_;
};

// An integration case of the suite, declared in the suite's source at `line`.
harness::TestCase suite_case(std::string_view name, std::uint32_t line = 100);
// The suite's 14 registered cases, in registry order.
const std::vector<harness::TestCase>& suite_registry();

struct ScriptedResult {
    harness::TestCase test_case;
    harness::CaseOutcome outcome;
    std::optional<Duration> exec_time;
    std::string output;
    bool running_long = false;  // gets a long-running warning just before its result
};

struct RunScript {
    std::vector<ScriptedResult> results;  // in arrival order
    std::optional<std::size_t> count;     // given to on_suite_started; default: results.size()
    std::optional<std::uint64_t> seed;
    std::size_t filtered_out = 0;
    std::optional<Duration> exec_time = 4070ms;
    bool show_output = false;
    // One worker: each case starts just before its result. Several: every case starts first, in
    // name order, then the results arrive.
    bool several_workers = false;
    std::optional<harness::TimeLimits> time_limits;
    std::size_t alignment_width = 0;
};

// The settings a run loop would give a writer for this script.
harness::ReportSettings settings_for(const RunScript& script);

// Calls the writer's run operations as the run loop would, counting each result into a tally
// after its on_case_finished. Asks for the writer's error after every operation, and stops at
// the first and returns it.
std::error_code play(harness::ReportFormatter& writer, const RunScript& script);

// The tally after the whole script (what on_suite_finished receives).
harness::RunTally final_tally(const RunScript& script);

struct ListingScript {
    std::vector<harness::TestCase> entries;
};

// Calls the writer's listing operations as the run loop would, stopping at the first error.
std::error_code play_listing(harness::ReportFormatter& writer, const ListingScript& script);

// Compares with unittests/runner/report/golden/<file_name> byte for byte; UPDATE_GOLDENS=1 rewrites
// the file instead.
void expect_golden(const std::string& file_name, const std::string& actual);

}  // namespace report_test
