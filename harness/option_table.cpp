#include "harness/option_table.h"

#include <array>

#include "harness/settings.h"

namespace harness {
namespace {

// The threshold settings are named in two descriptions, with the default prefix, which the help
// text replaces by the suite's; the texts below must name them.
static_assert(settings::default_prefix == "GOLDEN_TEST_");
static_assert(settings::time_unit == "TIME_UNIT" && settings::time_integration == "TIME_INTEGRATION" &&
              settings::time_doctest == "TIME_DOCTEST");
static_assert(channel_word == "development" && channel_phrase == "development compiler");

constexpr std::array<OptionSpec, option_count> options{{
    {OptionId::IncludeIgnored, '\0', "include-ignored", "", false, false,
     "Run ignored and not ignored tests"},
    {OptionId::Ignored, '\0', "ignored", "", false, false, "Run only ignored tests"},
    {OptionId::ForceRunInProcess, '\0', "force-run-in-process", "", false, false,
     "Forces tests to run in-process when -fno-exceptions"},
    {OptionId::ExcludeShouldFail, '\0', "exclude-should-panic", "", false, false,
     "Excludes tests marked as ShouldFail"},
    {OptionId::Test, '\0', "test", "", false, false, "Run tests and not benchmarks"},
    {OptionId::Bench, '\0', "bench", "", false, false, "Run benchmarks instead of tests"},
    {OptionId::List, '\0', "list", "", false, false, "List all tests and benchmarks"},
    {OptionId::FailFast, '\0', "fail-fast", "", false, false,
     "Don't start new tests after the first failure"},
    {OptionId::Help, 'h', "help", "", false, false, "Display this message"},
    {OptionId::Logfile, '\0', "logfile", "PATH", false, false,
     "Write logs to the specified file (deprecated)"},
    {OptionId::NoCapture, '\0', "no-capture", "", false, false,
     "don't capture stdout/stderr of each task, allow printing directly"},
    {OptionId::TestThreads, '\0', "test-threads", "n_threads", false, false,
     "Number of threads used for running tests in parallel"},
    {OptionId::Skip, '\0', "skip", "FILTER", true, false,
     "Skip tests whose names contain FILTER (this flag can be used multiple times)"},
    {OptionId::Quiet, 'q', "quiet", "", false, false,
     "Display one character per test instead of one line. Alias to --format=terse"},
    {OptionId::Exact, '\0', "exact", "", false, false,
     "Exactly match filters rather than by substring"},
    {OptionId::Color, '\0', "color", "auto|always|never", false, false,
     "Configure coloring of output:\n"
     "    auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
     "    always = always colorize output;\n"
     "    never  = never colorize output;\n"},
    {OptionId::Format, '\0', "format", "pretty|terse|json|junit", false, false,
     "Configure formatting of output:\n"
     "    pretty = Print verbose output;\n"
     "    terse  = Display one character per test;\n"
     "    json   = Output a json document;\n"
     "    junit  = Output a JUnit document\n"},
    {OptionId::ShowOutput, '\0', "show-output", "", false, false,
     "Show captured stdout of successful tests"},
    {OptionId::Unstable, 'Z', "", "unstable-options", false, false,
     "Enable development-only flags:\n"
     "    unstable-options = Allow use of experimental features"},
    {OptionId::ReportTime, '\0', "report-time", "", false, false,
     "Show execution time of each test.\n"
     "\n"
     "Threshold values for colorized output can be configured via\n"
     "`GOLDEN_TEST_TIME_UNIT`, `GOLDEN_TEST_TIME_INTEGRATION` and\n"
     "`GOLDEN_TEST_TIME_DOCTEST` environment variables.\n"
     "\n"
     "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
     "Durations must be specified in milliseconds, e.g. `500,2000` means that the warn time\n"
     "is 0.5 seconds, and the critical time is 2 seconds.\n"
     "\n"
     "Not available for --format=terse"},
    {OptionId::EnsureTime, '\0', "ensure-time", "", false, false,
     "Treat excess of the test execution time limit as error.\n"
     "\n"
     "Threshold values for this option can be configured via\n"
     "`GOLDEN_TEST_TIME_UNIT`, `GOLDEN_TEST_TIME_INTEGRATION` and\n"
     "`GOLDEN_TEST_TIME_DOCTEST` environment variables.\n"
     "\n"
     "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
     "\n"
     "`CRITICAL_TIME` here means the limit that should not be exceeded by test."},
    {OptionId::Shuffle, '\0', "shuffle", "", false, false, "Run tests in random order"},
    {OptionId::ShuffleSeed, '\0', "shuffle-seed", "SEED", false, false,
     "Run tests in random order; seed the random number generator with SEED"},
    {OptionId::Nocapture, '\0', "nocapture", "", false, true,
     "don't capture stdout/stderr of each task, allow printing directly"},
}};

constexpr bool table_is_indexed_by_id() {
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (static_cast<std::size_t>(options[i].id) != i) return false;
    }
    return true;
}
static_assert(table_is_indexed_by_id());

}  // namespace

std::string OptionSpec::display_name() const {
    if (!long_name.empty()) return std::string(long_name);
    return std::string(1, short_name);
}

std::span<const OptionSpec> option_table() { return options; }

const OptionSpec& option_spec(OptionId id) { return options[static_cast<std::size_t>(id)]; }

}  // namespace harness
