// The run loop behind run_harness: it reads the command line, selects and schedules the cases
// and lists them. Its hooks are what tests replace: the environment, the outputs, the report
// writer, the thread starter and the long-running limit.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "harness/harness.h"
#include "harness/settings.h"
#include "harness/test_case.h"
#include "platform/system.h"
#include "runner/console/console_output.h"
#include "runner/outcome.h"
#include "runner/report/make_report_formatter.h"
#include "runner/run_options.h"

namespace harness {

constexpr int failure_exit_status = 101;

// The interrupt clean-up around a run of cases (interrupt.h, cleanup.h). run_harness sets the
// system's; an empty member does nothing, so that a test that runs cases in its own process keeps
// that process's signals.
struct InterruptHooks {
    // Once the suite's preparation has succeeded, before the first case thread starts.
    std::function<void()> install;
    // After a run that did not pass, before the suite's end of run: cases that fail-fast cut off
    // may still run, and the process ends without waiting for them.
    std::function<void()> clean_up;
    // After the suite's end of run, when cases have run: the process may end by std::_Exit next.
    std::function<void()> hand_back;
};

struct RunHooks {
    settings::Lookup environment = settings::process_environment();
    // Help text and the --logfile warning; error lines.
    std::function<OutputSink&()> standard_output;
    std::function<void(std::string_view line)> error_line;
    // The report's output; the flag says whether it is coloured.
    std::function<std::unique_ptr<ConsoleOutput>(const settings::Lookup&, bool colour)> make_output =
        make_console_output;
    std::function<std::unique_ptr<ReportFormatter>(ReportFormat, ConsoleOutput&, const ReportSettings&)>
        make_formatter = make_report_formatter;
    std::function<Expected<platform::NativeThread>(const std::string&, std::size_t, std::function<void()>)>
        start_thread = platform::start_native_thread;
    // How long a case may run before the long-running warning.
    Duration long_running_after = std::chrono::seconds(60);
    // The suite's own preparation and end of run.
    SuiteHooks suite;
    InterruptHooks interrupts;
    // The testsuite name in a JUnit file; run_tests fills an empty one from the program's name,
    // and "test" stands in when it stays empty.
    std::string suite_name;
};

// Runs or lists the selected cases; returns the exit status (0 or 101). Each error line goes
// to hooks.error_line whole, "error: " included, without its line break.
int run_tests(std::span<const TestCase> registry, std::span<const std::string> args, RunHooks& hooks);

// The same after the command line has been read: completes the options with the settings read
// when a run starts into the run's configuration (run_configuration.h), installs what it asks for
// (failure reports, the shard status file, the premature-exit marker), then lists or runs.
int run_with_options(std::span<const TestCase> registry, const RunOptions& options, RunHooks& hooks);

}  // namespace harness
