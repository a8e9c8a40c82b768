/*
 * Builds the table of the harness's options and settings, one row per OptionId, and the readers
 * that turn a command line and the environment into a RunOptions and a RunConfiguration. Each row
 * may carry two readers: an option reader, run by parse_command_line against the options given and
 * the settings it may read through CommandLineReading, and a setting reader, run when a run or a
 * listing starts, against the settings Source alone. Readers of one kind run in row order and
 * share the RunOptions they fill, so some rely on an earlier row: --ignored checks what
 * --include-ignored set, --format overwrites --quiet, and --ensure-time reuses the limits
 * --report-time may already have read. A row's position equals its OptionId value, which
 * option_row() relies on for direct indexing.
 */
#include "harness/option_table.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

#include "harness/error.h"
#include "harness/platform/processor_count.h"
#include "harness/shard.h"
#include "harness/text.h"

namespace harness {
namespace {

// The threshold settings are named in two descriptions, with the default prefix, which the help
// text replaces by the suite's; the texts below must name them.
static_assert(settings::default_prefix == "GOLDEN_TEST_");
// Renaming any of these settings fails the build here until the literal names in the ReportTime
// and EnsureTime help texts are changed to match.
static_assert(settings::time_unit == "TIME_UNIT" && settings::time_integration == "TIME_INTEGRATION" &&
              settings::time_doctest == "TIME_DOCTEST");
// gated_error() builds its message from channel_phrase, so these words are pinned: "... only
// accepted on the development compiler with -Z unstable-options".
static_assert(channel_word == "development" && channel_phrase == "development compiler");

// Present with any text other than "0", the empty text included.
bool switched_on(const SettingValue& value) { return value.has_value() && *value != "0"; }

// The rows' ReadOption readers, run by parse_command_line.

template <bool RunOptions::*field>
Error set_flag(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    // Only ever sets the field: an option not given leaves whatever an earlier row put there,
    // which is how --nocapture and --no-capture can both turn capture_off on.
    if (reading.given.given(row.id)) options.*field = true;
    return Error::success();
}

Error read_include_ignored(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    // Its row comes before the --ignored row, whose reader takes an Include already set to mean
    // that --include-ignored was given.
    if (reading.given.given(row.id)) options.ignored = IgnoredMode::Include;
    return Error::success();
}

// Read after --include-ignored, which it excludes.
Error read_ignored(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    if (!reading.given.given(row.id)) return Error::success();
    // Both options given: the run stops with an argument error instead of letting one of them win.
    if (options.ignored == IgnoredMode::Include) {
        return argument_error("the options --include-ignored and --ignored are mutually exclusive");
    }
    options.ignored = IgnoredMode::Only;
    return Error::success();
}

// --bench runs no case unless --test is given too; --test alone changes nothing.
Error read_bench(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    if (!reading.given.given(row.id)) return Error::success();
    options.run_benchmarks = true;
    // --bench alone gives run_benchmarks true and run_cases false; --bench --test gives both true.
    options.run_cases = reading.given.given(OptionId::Test);
    return Error::success();
}

Error read_logfile(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    // Assigned whether or not the option was given, so without --logfile the field becomes empty.
    options.log_file = reading.given.value(row.id);
    return Error::success();
}

Error read_no_capture(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    // The option, or the NOCAPTURE setting with any text but "0": GOLDEN_TEST_NOCAPTURE="" turns
    // capture off, "0" leaves it on. The row is open, so the setting is read even without -Z.
    if (reading.given.given(row.id) || switched_on(reading.setting(row))) options.capture_off = true;
    return Error::success();
}

Error read_test_threads(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    const auto threads = reading.given.value(row.id);
    if (!threads) return Error::success();
    // The shared number grammar: "4", "+4" and "007" parse; "-1", "2.5" and "" fail with the parse
    // error's message in the text.
    const Expected<std::uint64_t> parsed = parse_u64(*threads);
    if (!parsed) {
        return argument_error("argument for --test-threads must be a number > 0 (error: " + parsed.error().message() +
                              ")");
    }
    // Zero parses but is refused with its own message.
    if (*parsed == 0) return argument_error("argument for --test-threads must not be 0");
    // Where std::size_t is narrower than 64 bits, a count beyond it saturates at its maximum
    // instead of wrapping, e.g. 2^40 on a 32-bit build.
    options.worker_count =
        static_cast<std::size_t>(std::min<std::uint64_t>(*parsed, std::numeric_limits<std::size_t>::max()));
    return Error::success();
}

Error read_skip(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    // Assigned whether or not any --skip was given.
    options.skip = reading.given.of(row.id);
    return Error::success();
}

// Read before --format, which wins over it.
Error read_quiet(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    // The Quiet row precedes the Format row, so "-q --format=pretty" ends as Pretty, while "-q"
    // alone stays Terse.
    if (reading.given.given(row.id)) options.format = ReportFormat::Terse;
    return Error::success();
}

Error read_color(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    const auto color = reading.given.value(row.id);
    if (!color) return Error::success();
    // Exact, case-sensitive comparisons: "Auto" or "" falls through to the error.
    if (*color == "auto") {
        options.color = ColorMode::Auto;
    } else if (*color == "always") {
        options.color = ColorMode::Always;
    } else if (*color == "never") {
        options.color = ColorMode::Never;
    } else {
        return argument_error("argument for --color must be auto, always, or never (was " + *color + ")");
    }
    return Error::success();
}

// The json and junit formats are gated themselves.
Error read_format(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    const auto format = reading.given.value(row.id);
    if (!format) return Error::success();
    if (*format == "pretty") {
        options.format = ReportFormat::Pretty;
    } else if (*format == "terse") {
        options.format = ReportFormat::Terse;
    } else if (*format == "json" || *format == "junit") {
        // The Format row is open, but these two values still need -Z, e.g. 'The "json" format is
        // only accepted on the development compiler with -Z unstable-options'.
        if (!reading.unstable) return gated_error(*format, "format");
        options.format = *format == "json" ? ReportFormat::Json : ReportFormat::Junit;
    } else {
        return argument_error("argument for --format must be pretty, terse, json or junit (was " + *format + ")");
    }
    return Error::success();
}

// Milliseconds as a Duration; amounts beyond its range (about 292 years) saturate instead of
// wrapping round to a small or negative time.
Duration milliseconds_to_duration(std::uint64_t milliseconds) {
    constexpr auto max_milliseconds =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Duration::max()).count());
    // Compared as unsigned 64-bit values before the cast to the signed rep, so the cast never
    // overflows; larger amounts become Duration::max().
    if (milliseconds > max_milliseconds) return Duration::max();
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(milliseconds));
}

// Reads one threshold setting into `budget`, which keeps its default when the setting is absent.
Error read_time_budget(const settings::Source& environment, std::string_view rest, TimeBudget& budget) {
    const std::string name = environment.name(rest);
    // Read by its full name, i.e. with the suite's prefix, e.g. GOLDEN_TEST_TIME_UNIT under the
    // default.
    const std::optional<std::string> value = environment(name);
    if (!value) return Error::success();
    // Splits at the first comma only: "500,2000" gives 500 and 2000, while "1,2,3" leaves "2,3" as
    // the second part, which fails as a number below.
    const std::size_t comma = value->find(',');
    if (comma == std::string::npos) {
        return {make_error_code(HarnessErrc::InvalidSetting),
                "Duration variable " + name + " expected to have 2 numbers separated by comma, but got " + *value};
    }
    // Views into *value, which lives until the function returns.
    const std::string_view parts[] = {std::string_view(*value).substr(0, comma),
                                      std::string_view(*value).substr(comma + 1)};
    std::uint64_t milliseconds[2] = {};
    for (std::size_t i = 0; i < 2; ++i) {
        const Expected<std::uint64_t> parsed = parse_u64(parts[i]);
        if (!parsed) {
            return {
                make_error_code(HarnessErrc::InvalidSetting),
                "Duration value in variable " + name + " is expected to be a number, but got " + std::string(parts[i])};
        }
        milliseconds[i] = *parsed;
    }
    // Equal times are accepted ("500,500"); a warn time above the critical one ("900,500") is
    // refused.
    if (milliseconds[0] > milliseconds[1]) {
        // The default prefix's settings keep the text that names no setting; every other suite's
        // error names the setting and its value, as the other setting errors do.
        if (environment.prefix() != settings::default_prefix) {
            return settings::setting_error(name, value,
                                           ", but its warn time should be less or equal to its critical time");
        }
        return {make_error_code(HarnessErrc::InvalidSetting),
                "Test execution warn time should be less or equal to the critical time"};
    }
    // Assigned only once both parts are good; on any error the budget keeps its default.
    budget = {milliseconds_to_duration(milliseconds[0]), milliseconds_to_duration(milliseconds[1])};
    return Error::success();
}

// The time limits of the first of --report-time and --ensure-time that is given, with the
// thresholds of the row's settings: unit, integration, documentation, read in that order.
Error read_time_limits(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    // The ReportTime and EnsureTime rows both call this; whichever is given first fills
    // time_limits and the other finds it set and returns, so the settings are read once per run
    // even with both options.
    if (!reading.given.given(row.id) || options.time_limits) return Error::success();
    TimeLimits limits;
    // Same order as time_settings, so budgets[at] pairs with row.settings[at]: unit, integration,
    // then documentation.
    TimeBudget* budgets[] = {&limits.unit, &limits.integration, &limits.documentation};
    for (std::size_t at = 0; at < std::size(budgets); ++at) {
        // The first bad setting stops the reading; the ones after it are not read.
        if (Error error = read_time_budget(reading.environment, row.settings[at], *budgets[at])) return error;
    }
    options.time_limits = limits;
    return Error::success();
}

Error read_ensure_time(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    if (Error error = read_time_limits(row, reading, options)) return error;
    // Given here means read_time_limits has just filled time_limits or found it filled, so the
    // dereference always has a value.
    if (reading.given.given(row.id)) options.time_limits->fail_on_excess = true;
    return Error::success();
}

Error read_shuffle(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    // Assigned outright, false when neither is present. The row is gated, so without -Z the
    // setting reads as unset and GOLDEN_TEST_SHUFFLE=1 has no effect.
    options.shuffle = reading.given.given(row.id) || switched_on(reading.setting(row));
    return Error::success();
}

// The option's seed wins; the setting is then not read.
Error read_shuffle_seed(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    if (const auto seed = reading.given.value(row.id)) {
        const Expected<std::uint64_t> parsed = parse_u64(*seed);
        if (!parsed) {
            return argument_error("argument for --shuffle-seed must be a number (error: " + parsed.error().message() +
                                  ")");
        }
        options.shuffle_seed = *parsed;
        return Error::success();
    }
    // Read only when no --shuffle-seed was given; gated like the option, so without -Z it reads as
    // unset.
    const SettingValue value = reading.setting(row);
    if (!value) return Error::success();
    const Expected<std::uint64_t> parsed = parse_u64(*value);
    // Names the full setting, e.g. 'the setting GOLDEN_TEST_SHUFFLE_SEED is "abc", but it should
    // be a number'.
    if (!parsed) return settings::invalid_setting(reading.environment.name(row.settings[0]), value, "a number");
    options.shuffle_seed = *parsed;
    return Error::success();
}

// The rows' ReadSetting readers, run when a run or a listing starts.

// Any text but "0" and the empty text asks for backtraces.
Error read_backtrace(const OptionRow& row, const settings::Source& environment, RunConfiguration& configuration) {
    const SettingValue value = environment.own(row.settings[0]);
    // The AnyTextButZeroOrEmpty form: "" and "0" leave backtraces off, "1" or "full" turns them
    // on.
    configuration.backtraces = value && !value->empty() && *value != "0";
    // The full name is recorded whether or not the setting is set.
    configuration.backtrace_setting = environment.name(row.settings[0]);
    return Error::success();
}

// The harness's pair, else the test runners' pair (shard.h).
Error read_shard(const OptionRow&, const settings::Source& environment, RunConfiguration& configuration) {
    const auto request = read_shard_request(environment);
    // Errors from the shard pair come back unchanged and stop the run.
    if (!request) return request.error();
    // Overwrites the shard only when a pair was given; otherwise the option's shard, if any,
    // stays.
    if (request->shard) configuration.options.shard = request->shard;
    // Assigned whether or not a shard was requested.
    configuration.shard_status_file = request->status_file;
    return Error::success();
}

std::optional<PathSetting> path_setting(const settings::Source& environment, const std::string& name) {
    // A path: used as the system gave it, text or not.
    std::filesystem::path path = environment(name).path();
    // An unset setting and one set to the empty text both give an empty path and count as unset.
    if (path.empty()) return {};
    return PathSetting{name, std::move(path)};
}

// A test runner's filter (text; empty counts as unset) and premature-exit file; the JUnit file of
// the row's setting, else the runner's; an empty path counts as unset.
Error read_runner_files(const OptionRow& row, const settings::Source& environment, RunConfiguration& configuration) {
    const SettingValue filter = environment(settings::runner_test_filter);
    // Only the filter must be text; the two file settings below are paths and take any value.
    if (filter.is_not_text()) return settings::not_text_setting(settings::runner_test_filter, filter);
    // Cleared first, so an unset or empty filter leaves no filter behind.
    configuration.options.runner_filter.reset();
    if (filter && !filter->empty()) configuration.options.runner_filter = *filter;
    configuration.premature_exit_file = path_setting(environment, settings::runner_premature_exit_file);
    // The harness's own JUNIT_FILE, under the suite's prefix, wins; XML_OUTPUT_FILE is looked at
    // only when that is unset or empty.
    configuration.junit_file = path_setting(environment, environment.name(row.settings[0]));
    if (!configuration.junit_file) {
        configuration.junit_file = path_setting(environment, settings::runner_xml_output_file);
    }
    return Error::success();
}

// A value that is not a whole decimal number leaves the default; a number below what a case
// needs is raised to the floor instead of letting the case overflow its stack, and one beyond
// what a thread can be given is lowered to the ceiling instead of stopping the run (case_stack.h).
Error read_min_stack(const OptionRow& row, const settings::Source& environment, RunConfiguration& configuration) {
    // The default is set first, so a missing or unparseable value ("64k", "-1", "") ends with it.
    configuration.case_stack_size = default_case_stack_size;
    if (const SettingValue value = environment.own(row.settings[0])) {
        if (const auto parsed = parse_u64(*value)) {
            // Clamped to the ceiling in 64 bits before the cast to std::size_t, then raised to the
            // floor: "1" becomes least_case_stack_size, an enormous value most_case_stack_size.
            const std::uint64_t size = std::min<std::uint64_t>(*parsed, most_case_stack_size);
            configuration.case_stack_size = std::max(least_case_stack_size, static_cast<std::size_t>(size));
        }
    }
    return Error::success();
}

// --test-threads, else the setting, else the processors this process may use (the affinity mask,
// bounded by a processor quota; processor_count.h); a listing needs no count and reads no setting.
Error settle_worker_count(const OptionRow& row, const settings::Source& environment, RunConfiguration& configuration) {
    // --test-threads wins; read_test_threads has already refused 0 and saturated the count.
    if (configuration.options.worker_count) {
        configuration.worker_count = *configuration.options.worker_count;
        return Error::success();
    }
    // A listing leaves worker_count unset and does not validate the setting.
    if (configuration.options.list) return Error::success();
    if (const SettingValue value = environment.own(row.settings[0])) {
        const auto parsed = parse_u64(*value);
        // Zero is refused like text that does not parse, e.g. 'the setting GOLDEN_TEST_THREADS is
        // "0", but it should be a positive integer'.
        if (!parsed || *parsed == 0) {
            return settings::invalid_setting(environment.name(row.settings[0]), value, "a positive integer");
        }
        configuration.worker_count = static_cast<std::size_t>(*parsed);
        return Error::success();
    }
    // Neither option nor setting: the count of processors this process may use.
    configuration.worker_count = platform::available_processors();
    return Error::success();
}

// The settings of rows that read none.
constexpr std::span<const std::string_view> no_settings;
constexpr std::string_view backtrace_settings[] = {settings::backtrace};
constexpr std::string_view shard_settings[] = {settings::total_shards, settings::shard_index};
constexpr std::string_view runner_settings[] = {settings::junit_file};
constexpr std::string_view min_stack_settings[] = {settings::min_stack};
constexpr std::string_view nocapture_settings[] = {settings::nocapture};
constexpr std::string_view threads_settings[] = {settings::threads};
constexpr std::string_view development_settings[] = {settings::development_build};
// Order matters: read_time_limits pairs these with the unit, integration and documentation budgets
// by index.
constexpr std::string_view time_settings[] = {settings::time_unit, settings::time_integration, settings::time_doctest};
constexpr std::string_view shuffle_settings[] = {settings::shuffle};
constexpr std::string_view seed_settings[] = {settings::shuffle_seed};

// Short names for the rows below; each row records which of the two points its settings are read
// at.
constexpr auto with_command_line = SettingsRead::WithCommandLine;
constexpr auto at_run_start = SettingsRead::AtRunStart;

// Reordering rows means reordering OptionId too, since table_is_indexed_by_id() requires each row
// at the index of its id; the order also decides which readers run first.
constexpr std::array<OptionRow, option_count> rows{{
    // Settings that no option names; a run reads them first, in this order.
    {OptionId::Backtrace, '\0', "", "", false, true, Gate::Open, "", "", backtrace_settings, at_run_start, nullptr,
     read_backtrace},
    {OptionId::Shard, '\0', "", "", false, true, Gate::Open, "", "", shard_settings, at_run_start, nullptr, read_shard},
    {OptionId::RunnerFiles, '\0', "", "", false, true, Gate::Open, "", "", runner_settings, at_run_start, nullptr,
     read_runner_files},
    {OptionId::MinStack, '\0', "", "", false, true, Gate::Open, "", "", min_stack_settings, at_run_start, nullptr,
     read_min_stack},

    // The options, in the order of the help text.
    {OptionId::IncludeIgnored, '\0', "include-ignored", "", false, false, Gate::Open,
     "Run ignored and not ignored tests", "", no_settings, with_command_line, read_include_ignored, nullptr},
    {OptionId::Ignored, '\0', "ignored", "", false, false, Gate::Open, "Run only ignored tests", "", no_settings,
     with_command_line, read_ignored, nullptr},
    // Accepted and changes nothing: every case runs in the harness's own process already.
    {OptionId::ForceRunInProcess, '\0', "force-run-in-process", "", false, false, Gate::Unstable,
     "Forces tests to run in-process when -fno-exceptions", "", no_settings, with_command_line, nullptr, nullptr},
    {OptionId::ExcludeShouldFail, '\0', "exclude-should-panic", "", false, false, Gate::Unstable,
     "Excludes tests marked as ShouldFail", "", no_settings, with_command_line,
     set_flag<&RunOptions::exclude_should_fail>, nullptr},
    // Read by the --bench row.
    {OptionId::Test, '\0', "test", "", false, false, Gate::Open, "Run tests and not benchmarks", "", no_settings,
     with_command_line, nullptr, nullptr},
    {OptionId::Bench, '\0', "bench", "", false, false, Gate::Open, "Run benchmarks instead of tests", "", no_settings,
     with_command_line, read_bench, nullptr},
    {OptionId::List, '\0', "list", "", false, false, Gate::Open, "List all tests and benchmarks", "", no_settings,
     with_command_line, set_flag<&RunOptions::list>, nullptr},
    {OptionId::FailFast, '\0', "fail-fast", "", false, false, Gate::Unstable,
     "Don't start new tests after the first failure", "", no_settings, with_command_line,
     set_flag<&RunOptions::fail_fast>, nullptr},
    // Help is answered before any row is read.
    {OptionId::Help, 'h', "help", "", false, false, Gate::Open, "Display this message", "", no_settings,
     with_command_line, nullptr, nullptr},
    {OptionId::Logfile, '\0', "logfile", "PATH", false, false, Gate::Open,
     "Write logs to the specified file (deprecated)", "warning: `--logfile` is deprecated", no_settings,
     with_command_line, read_logfile, nullptr},
    {OptionId::NoCapture, '\0', "no-capture", "", false, false, Gate::Open,
     "don't capture stdout/stderr of each task, allow printing directly", "", nocapture_settings, with_command_line,
     read_no_capture, nullptr},
    {OptionId::TestThreads, '\0', "test-threads", "n_threads", false, false, Gate::Open,
     "Number of threads used for running tests in parallel", "", threads_settings, at_run_start, read_test_threads,
     settle_worker_count},
    {OptionId::Skip, '\0', "skip", "FILTER", true, false, Gate::Open,
     "Skip tests whose names contain FILTER (this flag can be used multiple times)", "", no_settings, with_command_line,
     read_skip, nullptr},
    {OptionId::Quiet, 'q', "quiet", "", false, false, Gate::Open,
     "Display one character per test instead of one line. Alias to --format=terse", "", no_settings, with_command_line,
     read_quiet, nullptr},
    {OptionId::Exact, '\0', "exact", "", false, false, Gate::Open, "Exactly match filters rather than by substring", "",
     no_settings, with_command_line, set_flag<&RunOptions::exact>, nullptr},
    {OptionId::Color, '\0', "color", "auto|always|never", false, false, Gate::Open,
     "Configure coloring of output:\n"
     "    auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
     "    always = always colorize output;\n"
     "    never  = never colorize output;\n",
     "", no_settings, with_command_line, read_color, nullptr},
    {OptionId::Format, '\0', "format", "pretty|terse|json|junit", false, false, Gate::Open,
     "Configure formatting of output:\n"
     "    pretty = Print verbose output;\n"
     "    terse  = Display one character per test;\n"
     "    json   = Output a json document;\n"
     "    junit  = Output a JUnit document\n",
     "", no_settings, with_command_line, read_format, nullptr},
    {OptionId::ShowOutput, '\0', "show-output", "", false, false, Gate::Open,
     "Show captured stdout of successful tests", "", no_settings, with_command_line, set_flag<&RunOptions::show_output>,
     nullptr},
    // The switch itself, answered before the gate; its setting makes it acceptable.
    {OptionId::Unstable, 'Z', "", "unstable-options", false, false, Gate::Open,
     "Enable development-only flags:\n"
     "    unstable-options = Allow use of experimental features",
     "", development_settings, with_command_line, nullptr, nullptr},
    {OptionId::ReportTime, '\0', "report-time", "", false, false, Gate::Unstable,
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
     "Not available for --format=terse",
     "", time_settings, with_command_line, read_time_limits, nullptr},
    {OptionId::EnsureTime, '\0', "ensure-time", "", false, false, Gate::Unstable,
     "Treat excess of the test execution time limit as error.\n"
     "\n"
     "Threshold values for this option can be configured via\n"
     "`GOLDEN_TEST_TIME_UNIT`, `GOLDEN_TEST_TIME_INTEGRATION` and\n"
     "`GOLDEN_TEST_TIME_DOCTEST` environment variables.\n"
     "\n"
     "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
     "\n"
     "`CRITICAL_TIME` here means the limit that should not be exceeded by test.",
     "", time_settings, with_command_line, read_ensure_time, nullptr},
    {OptionId::Shuffle, '\0', "shuffle", "", false, false, Gate::Unstable, "Run tests in random order", "",
     shuffle_settings, with_command_line, read_shuffle, nullptr},
    {OptionId::ShuffleSeed, '\0', "shuffle-seed", "SEED", false, false, Gate::Unstable,
     "Run tests in random order; seed the random number generator with SEED", "", seed_settings, with_command_line,
     read_shuffle_seed, nullptr},
    {OptionId::Nocapture, '\0', "nocapture", "", false, true, Gate::Open,
     "don't capture stdout/stderr of each task, allow printing directly", "", no_settings, with_command_line,
     set_flag<&RunOptions::capture_off>, nullptr},
}};

// Checked case by case at compile time: a row whose id differs from its position makes this false.
constexpr bool table_is_indexed_by_id() {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (static_cast<std::size_t>(rows[i].id) != i) return false;
    }
    return true;
}
// A misplaced row fails the build here instead of making option_row() return the wrong row.
static_assert(table_is_indexed_by_id());

}  // namespace

SettingValue CommandLineReading::setting(const OptionRow& row, std::size_t at) const {
    // A row gated as unstable reads its settings as unset without -Z, so a value set in the
    // environment is ignored silently instead of refused.
    if (row.gate == Gate::Unstable && !unstable) return {};
    return environment.own(row.settings[at]);
}

std::string OptionRow::display_name() const {
    // The long name when there is one, else the short letter alone: the Unstable row gives "Z".
    if (!long_name.empty()) return std::string(long_name);
    return std::string(1, short_name);
}

std::span<const OptionRow> option_table() { return rows; }

// Direct indexing, correct because of table_is_indexed_by_id().
const OptionRow& option_row(OptionId id) { return rows[static_cast<std::size_t>(id)]; }

// Every command-line error carries HarnessErrc::InvalidArgument, apart from the settings errors,
// which are InvalidSetting.
Error argument_error(std::string message) {
    return {make_error_code(HarnessErrc::InvalidArgument), std::move(message)};
}

Error gated_error(std::string_view name, std::string_view kind) {
    // E.g. gated_error("json", "format") gives 'The "json" format is only accepted on the
    // development compiler with -Z unstable-options'.
    return argument_error("The \"" + std::string(name) + "\" " + std::string(kind) + " is only accepted on the " +
                          std::string(channel_phrase) + " with -Z unstable-options");
}

}  // namespace harness
