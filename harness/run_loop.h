// The run loop behind run_harness, with the seams that tests use: the environment, the
// outputs, the report writer, the thread starter and the long-running limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "harness/console/console_output.h"
#include "harness/harness.h"
#include "harness/outcome.h"
#include "harness/platform/system.h"
#include "harness/report/report_formatter.h"
#include "harness/run_options.h"
#include "harness/settings.h"
#include "harness/test_case.h"

namespace harness {

constexpr int failure_exit_status = 101;

// The stack of a case thread: 2 MiB, or the minimum-stack setting when it is a whole decimal
// number (an optional leading "+"), but never less than the floor. A setting that is not such a
// number leaves the default and does not stop the run.
//
// The floor: a whole run of this suite, passing and failing cases with their failure reports and
// backtraces, needed between 72 and 80 KiB of case-thread stack in a debug build and between 72
// and 80 KiB under AddressSanitizer (measured by lowering the setting until a case overflowed);
// 512 KiB leaves room for deeper library paths and other compilers.
inline constexpr std::size_t default_case_stack_size = 2 * 1024 * 1024;
inline constexpr std::size_t least_case_stack_size = 512 * 1024;
std::size_t case_stack_size(const settings::Lookup& environment);

struct RunHooks {
    settings::Lookup environment = settings::process_environment();
    // Help text and the --logfile warning; error lines.
    std::function<OutputSink&()> standard_output;
    std::function<void(std::string_view line)> error_line;
    std::function<ConsoleOutput()> make_output = make_console_output;
    std::function<std::unique_ptr<ReportFormatter>(ReportFormat, ConsoleOutput&, const ReportSettings&)>
        make_formatter = make_report_formatter;
    std::function<Expected<platform::NativeThread>(const std::string&, std::size_t,
                                                   std::function<void()>)>
        start_thread = platform::start_thread;
    // How long a case may run before the long-running warning.
    Duration long_running_after = std::chrono::seconds(60);
    // The suite's own preparation and end of run.
    SuiteHooks suite;
};

// Runs or lists the selected cases; returns the exit status (0 or 101). Each error line goes
// to hooks.error_line whole, "error: " included, without its line break.
int run_tests(std::span<const TestCase> registry, std::span<const std::string> args, RunHooks& hooks);

// The same after the command line has been read.
int run_with_options(std::span<const TestCase> registry, const RunOptions& options, RunHooks& hooks);

// What a failed body left behind: its text, or the name of the type it threw.
struct FailurePayload {
    bool is_text = true;
    std::string text;  // the message, or the thrown type's name
};

CaseOutcome classify_outcome(const TestCase& test_case, const std::optional<FailurePayload>& failure,
                             const std::optional<TimeLimits>& limits,
                             std::optional<Duration> exec_time);

// The worker count when the command line gives none: the worker-count setting, else the number
// of logical processors (1 when unknown). An invalid setting gives the stop message.
std::variant<std::size_t, std::string> default_worker_count(const settings::Lookup& environment);

// SipHash-1-3 with the key (k0, k1).
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes);

// Reorders the cases by the seed; the same seed and names always give the same order.
void shuffle_cases(std::uint64_t seed, std::vector<TestCase>& cases);

}  // namespace harness
