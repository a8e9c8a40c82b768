/*
 * Defines the constant table that drives option parsing, setting reading and the help text. It
 * holds one row per OptionId, stored at the index of its id, with the row's names, description,
 * gate, the setting names it consults and up to two readers. A ReadOption reader turns what the
 * command line gave into RunOptions. A ReadSetting reader fills RunConfiguration from the settings
 * source, sometimes using RunOptions already filled. Row order is the order the readers assume:
 * --ignored checks what --include-ignored set, --format overrides --quiet, and --ensure-time
 * reuses the limits --report-time read.
 */
#include "runner/option_table.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

#include "harness/error.h"
#include "harness/text.h"
#include "platform/processor_count.h"
#include "runner/shard.h"

namespace harness {
namespace {

// The threshold settings are named in two descriptions, with the default prefix, which the help
// text replaces by the suite's; the texts below must name them.
static_assert(settings::default_prefix == "GOLDEN_TEST_");
// The ReportTime and EnsureTime descriptions spell these setting names out literally, and help_row
// rewrites them only by replacing the default prefix. Renaming a setting or the prefix fails here
// until those texts are changed to match.
static_assert(settings::time_unit == "TIME_UNIT" && settings::time_integration == "TIME_INTEGRATION" &&
              settings::time_doctest == "TIME_DOCTEST");
// The -Z description says development-only and gated_error quotes channel_phrase, so both words
// are pinned here.
static_assert(channel_word == "development" && channel_phrase == "development compiler");

// Whether a switch that no value refuses is on (settings::read_switch).
bool switched_on(const CommandLineReading& reading, const OptionRow& row, settings::SwitchForm form) {
    // The full setting name, with the suite's prefix, is built for read_switch's messages. A
    // reading that fails counts as off, so this helper never reports a setting error. A gated
    // row's setting reads as absent without -Z unstable-options, through
    // CommandLineReading::setting.
    const std::string name = reading.environment.name(row.settings[0]);
    const Expected<bool> on = settings::read_switch(name, reading.setting(row), false, form);
    return on && *on;
}

// The rows' ReadOption readers, run by parse_command_line.

template <bool RunOptions::*field>
Error set_flag(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    // Only ever sets true: an absent option leaves the field as earlier readers left it. This lets
    // the nocapture alias and --no-capture both set capture_off without undoing each other.
    if (reading.given.given(row.id)) options.*field = true;
    return Error::success();
}

Error read_include_ignored(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    if (reading.given.given(row.id)) options.ignored = IgnoredMode::Include;
    return Error::success();
}

// Read after --include-ignored, which it excludes.
Error read_ignored(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    if (!reading.given.given(row.id)) return Error::success();
    // Relies on the --include-ignored row coming earlier in the table. Given both options, in
    // either order on the command line, the error is returned.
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
    // Examples: --bench alone runs benchmarks only; --bench --test runs both; --test alone has no
    // reader and leaves the defaults.
    options.run_cases = reading.given.given(OptionId::Test);
    return Error::success();
}

Error read_logfile(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    options.log_file = reading.given.value(row.id);
    return Error::success();
}

Error read_no_capture(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    // The option, or the setting read in the AnyTextButZero form, turns capture off; neither can
    // turn it back on.
    if (reading.given.given(row.id) || switched_on(reading, row, settings::SwitchForm::AnyTextButZero)) {
        options.capture_off = true;
    }
    return Error::success();
}

Error read_test_threads(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    const auto threads = reading.given.value(row.id);
    if (!threads) return Error::success();
    const Expected<std::uint64_t> parsed = parse_u64(*threads);
    // A non-number is reported with parse_u64's own message; 0 is refused separately so that the
    // message says why.
    if (!parsed) {
        return argument_error("argument for --test-threads must be a number > 0 (error: " + parsed.error().message() +
                              ")");
    }
    if (*parsed == 0) return argument_error("argument for --test-threads must not be 0");
    // Counts beyond size_t are clamped: where size_t is 32 bits, 5000000000 becomes 4294967295.
    options.worker_count =
        static_cast<std::size_t>(std::min<std::uint64_t>(*parsed, std::numeric_limits<std::size_t>::max()));
    return Error::success();
}

Error read_skip(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    // All values of the repeatable --skip replace the list.
    options.skip = reading.given.of(row.id);
    return Error::success();
}

// Read before --format, which wins over it.
Error read_quiet(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    // Only sets Terse; the later --format row replaces it when --format is given, so -q --format
    // pretty gives Pretty.
    if (reading.given.given(row.id)) options.format = ReportFormat::Terse;
    return Error::success();
}

Error read_color(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    const auto color = reading.given.value(row.id);
    if (!color) return Error::success();
    // Matches the three words exactly, case included; anything else is an argument error that
    // quotes the value.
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
        // json and junit need -Z unstable-options even though the row itself is not gated; pretty
        // and terse never do.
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
    // The largest millisecond count Duration holds, computed at compile time; larger counts would
    // overflow when converted to Duration below.
    constexpr auto max_milliseconds =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Duration::max()).count());
    if (milliseconds > max_milliseconds) return Duration::max();
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(milliseconds));
}

// Reads one threshold setting into `budget`, which keeps its default when the setting is absent.
Error read_time_budget(const settings::Source& environment, std::string_view rest, TimeBudget& budget) {
    // The setting holds WARN,CRITICAL in milliseconds, split at the first comma. "500,2000" gives
    // a warn time of 500 ms and a critical time of 2000 ms; "500" lacks a comma, and "500,x" fails
    // on x.
    const std::string name = environment.name(rest);
    const std::optional<std::string> value = environment(name);
    if (!value) return Error::success();
    const std::size_t comma = value->find(',');
    if (comma == std::string::npos) {
        return {make_error_code(HarnessErrc::InvalidSetting),
                "Duration variable " + name + " expected to have 2 numbers separated by comma, but got " + *value};
    }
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
    // The budget is written only after both numbers pass every check, so a rejected setting leaves
    // the default in place.
    budget = {milliseconds_to_duration(milliseconds[0]), milliseconds_to_duration(milliseconds[1])};
    return Error::success();
}

// The time limits of the first of --report-time and --ensure-time that is given, with the
// thresholds of the row's settings: unit, integration, documentation, read in that order.
Error read_time_limits(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    // Returns early when this row's option is absent or when the other time row already filled the
    // limits. With both --report-time and --ensure-time, the settings are therefore read once, by
    // the earlier row.
    if (!reading.given.given(row.id) || options.time_limits) return Error::success();
    TimeLimits limits;
    // Listed in the order of the row's settings, so settings[at] and budgets[at] match. The first
    // failing setting stops the reading, and no limits are stored.
    TimeBudget* budgets[] = {&limits.unit, &limits.integration, &limits.documentation};
    for (std::size_t at = 0; at < std::size(budgets); ++at) {
        if (Error error = read_time_budget(reading.environment, row.settings[at], *budgets[at])) return error;
    }
    options.time_limits = limits;
    return Error::success();
}

Error read_ensure_time(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    if (Error error = read_time_limits(row, reading, options)) return error;
    // When the option is given, the call above has either filled time_limits or found it filled,
    // so the dereference has a value.
    if (reading.given.given(row.id)) options.time_limits->fail_on_excess = true;
    return Error::success();
}

Error read_shuffle(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    // Assigned outright: true from the option, or from the setting when -Z unstable-options makes
    // this gated row's setting readable.
    options.shuffle = reading.given.given(row.id) || switched_on(reading, row, settings::SwitchForm::AnyTextButZero);
    return Error::success();
}

// The option's seed wins; the setting is then not read.
Error read_shuffle_seed(const OptionRow& row, const CommandLineReading& reading, RunOptions& options) {
    // A seed from the option returns here, so an invalid setting is not reported when the option
    // is given.
    if (const auto seed = reading.given.value(row.id)) {
        const Expected<std::uint64_t> parsed = parse_u64(*seed);
        if (!parsed) {
            return argument_error("argument for --shuffle-seed must be a number (error: " + parsed.error().message() +
                                  ")");
        }
        options.shuffle_seed = *parsed;
        return Error::success();
    }
    const SettingValue value = reading.setting(row);
    if (!value) return Error::success();
    const Expected<std::uint64_t> parsed = parse_u64(*value);
    // A setting that is not a number is a setting error naming the prefixed setting, not an
    // argument error.
    if (!parsed) return settings::invalid_setting(reading.environment.name(row.settings[0]), value, "a number");
    options.shuffle_seed = *parsed;
    return Error::success();
}

// The rows' ReadSetting readers, run when a run or a listing starts.

// Any text but "0" and the empty text asks for backtraces; no value is refused.
Error read_backtrace(const OptionRow& row, const settings::Source& environment, RunConfiguration& configuration) {
    // The full setting name is kept on the configuration beside the result. It is read through
    // own(), with no gate, and unlike switched_on a failed reading is returned as an error.
    configuration.backtrace_setting = environment.name(row.settings[0]);
    const auto on = settings::read_switch(configuration.backtrace_setting, environment.own(row.settings[0]), false,
                                          settings::SwitchForm::AnyTextButZeroOrEmpty);
    if (!on) return on.error();
    configuration.backtraces = *on;
    return Error::success();
}

// The harness's pair, else the test runners' pair (shard.h).
Error read_shard(const OptionRow&, const settings::Source& environment, RunConfiguration& configuration) {
    // The shard is replaced only when the request names one, so a shard already in the options
    // otherwise stays. The status file is always overwritten.
    const auto request = read_shard_request(environment);
    if (!request) return request.error();
    if (request->shard) configuration.options.shard = request->shard;
    configuration.shard_status_file = request->status_file;
    return Error::success();
}

std::optional<PathSetting> path_setting(const settings::Source& environment, const std::string& name) {
    // A path: used as the system gave it, text or not.
    std::filesystem::path path = environment(name).path();
    // Callers test the optional and never see an empty path.
    if (path.empty()) return {};
    return PathSetting{name, std::move(path)};
}

// A test runner's filter (text; empty counts as unset) and premature-exit file; the JUnit file of
// the row's setting, else the runner's; an empty path counts as unset.
Error read_runner_files(const OptionRow& row, const settings::Source& environment, RunConfiguration& configuration) {
    const SettingValue filter = environment(settings::runner_test_filter);
    // A filter that is not text is refused before anything is changed.
    if (filter.is_not_text()) return settings::not_text_setting(settings::runner_test_filter, filter);
    // Cleared first, so an unset or empty filter leaves no runner filter, whatever the options
    // held before.
    configuration.options.runner_filter.reset();
    if (filter && !filter->empty()) configuration.options.runner_filter = *filter;
    configuration.premature_exit_file = path_setting(environment, settings::runner_premature_exit_file);
    configuration.junit_file = path_setting(environment, environment.name(row.settings[0]));
    // The row's own JUnit setting wins; the runner's output file is consulted only when it gives
    // no path.
    if (!configuration.junit_file) {
        configuration.junit_file = path_setting(environment, settings::runner_xml_output_file);
    }
    return Error::success();
}

// A value that is not a whole decimal number leaves the default; a number below what a case
// needs is raised to the floor instead of letting the case overflow its stack, and one beyond
// what a thread can be given is lowered to the ceiling instead of stopping the run (case_stack.h).
Error read_min_stack(const OptionRow& row, const settings::Source& environment, RunConfiguration& configuration) {
    // The default is stored first, so an absent or unparsable value leaves it.
    configuration.case_stack_size = default_case_stack_size;
    if (const SettingValue value = environment.own(row.settings[0])) {
        if (const auto parsed = parse_u64(*value)) {
            // Capped at most_case_stack_size before the cast, then raised to
            // least_case_stack_size: a value of 1 gives the floor, and a very large one the
            // ceiling.
            const std::uint64_t size = std::min<std::uint64_t>(*parsed, most_case_stack_size);
            configuration.case_stack_size = std::max(least_case_stack_size, static_cast<std::size_t>(size));
        }
    }
    return Error::success();
}

// --test-threads, else the setting, else the processors this process may use (the affinity mask,
// bounded by a processor quota; processor_count.h); a listing needs no count and reads no setting.
Error settle_worker_count(const OptionRow& row, const settings::Source& environment, RunConfiguration& configuration) {
    // An explicit --test-threads, already checked by read_test_threads, wins without the setting
    // being read.
    if (configuration.options.worker_count) {
        configuration.worker_count = *configuration.options.worker_count;
        return Error::success();
    }
    // A listing leaves worker_count as it was.
    if (configuration.options.list) return Error::success();
    if (const SettingValue value = environment.own(row.settings[0])) {
        const auto parsed = parse_u64(*value);
        // Unlike the min-stack setting, a bad value here is an error: 0 or a non-number is
        // refused.
        if (!parsed || *parsed == 0) {
            return settings::invalid_setting(environment.name(row.settings[0]), value, "a positive integer");
        }
        configuration.worker_count = static_cast<std::size_t>(*parsed);
        return Error::success();
    }
    configuration.worker_count = platform::available_processors();
    return Error::success();
}

// Each row's settings span points into one of these arrays, and readers index it: settings[0] for
// single settings, settings[0..2] for the time rows. The order of names inside an array is
// therefore part of the readers' contract.
constexpr std::string_view backtrace_settings[] = {settings::backtrace};
constexpr std::string_view shard_settings[] = {settings::total_shards, settings::shard_index};
constexpr std::string_view runner_settings[] = {settings::junit_file};
constexpr std::string_view min_stack_settings[] = {settings::min_stack};
constexpr std::string_view nocapture_settings[] = {settings::nocapture};
constexpr std::string_view threads_settings[] = {settings::threads};
constexpr std::string_view development_settings[] = {settings::development_build};
constexpr std::string_view time_settings[] = {settings::time_unit, settings::time_integration, settings::time_doctest};
constexpr std::string_view shuffle_settings[] = {settings::shuffle};
constexpr std::string_view seed_settings[] = {settings::shuffle_seed};

// Rows use designated initialisers, so every field left unnamed keeps its default. Rows without
// read_option, such as --test and --force-run-in-process, have no reader of their own. Row order
// is both the help order and the order the readers rely on.
constexpr std::array<OptionRow, option_count> rows{{
    // Settings that no option names; a run reads them first, in this order.
    {.id = OptionId::Backtrace,
     .settings = backtrace_settings,
     .settings_read = SettingsRead::AtRunStart,
     .read_setting = read_backtrace},
    {.id = OptionId::Shard,
     .settings = shard_settings,
     .settings_read = SettingsRead::AtRunStart,
     .read_setting = read_shard},
    {.id = OptionId::RunnerFiles,
     .settings = runner_settings,
     .settings_read = SettingsRead::AtRunStart,
     .read_setting = read_runner_files},
    {.id = OptionId::MinStack,
     .settings = min_stack_settings,
     .settings_read = SettingsRead::AtRunStart,
     .read_setting = read_min_stack},

    // The options, in the order of the help text.
    {.id = OptionId::IncludeIgnored,
     .long_name = "include-ignored",
     .description = "Run ignored and not ignored tests",
     .read_option = read_include_ignored},
    {.id = OptionId::Ignored,
     .long_name = "ignored",
     .description = "Run only ignored tests",
     .read_option = read_ignored},
    // Accepted and changes nothing: every case runs in the harness's own process already.
    {.id = OptionId::ForceRunInProcess,
     .long_name = "force-run-in-process",
     .gate = Gate::Unstable,
     .description = "Forces tests to run in-process when -fno-exceptions"},
    {.id = OptionId::ExcludeShouldFail,
     .long_name = "exclude-should-panic",
     .gate = Gate::Unstable,
     .description = "Excludes tests marked as ShouldFail",
     .read_option = set_flag<&RunOptions::exclude_should_fail>},
    // Read by the --bench row.
    {.id = OptionId::Test, .long_name = "test", .description = "Run tests and not benchmarks"},
    {.id = OptionId::Bench,
     .long_name = "bench",
     .description = "Run benchmarks instead of tests",
     .read_option = read_bench},
    {.id = OptionId::List,
     .long_name = "list",
     .description = "List all tests and benchmarks",
     .read_option = set_flag<&RunOptions::list>},
    {.id = OptionId::FailFast,
     .long_name = "fail-fast",
     .gate = Gate::Unstable,
     .description = "Don't start new tests after the first failure",
     .read_option = set_flag<&RunOptions::fail_fast>},
    // Help is answered before any row is read.
    {.id = OptionId::Help, .short_name = 'h', .long_name = "help", .description = "Display this message"},
    {.id = OptionId::Logfile,
     .long_name = "logfile",
     .placeholder = "PATH",
     .description = "Write logs to the specified file (deprecated)",
     .warning = "warning: `--logfile` is deprecated",
     .read_option = read_logfile},
    {.id = OptionId::NoCapture,
     .long_name = "no-capture",
     .description = "don't capture stdout/stderr of each task, allow printing directly",
     .settings = nocapture_settings,
     .read_option = read_no_capture},
    {.id = OptionId::TestThreads,
     .long_name = "test-threads",
     .placeholder = "n_threads",
     .description = "Number of threads used for running tests in parallel",
     .settings = threads_settings,
     .settings_read = SettingsRead::AtRunStart,
     .read_option = read_test_threads,
     .read_setting = settle_worker_count},
    {.id = OptionId::Skip,
     .long_name = "skip",
     .placeholder = "FILTER",
     .repeatable = true,
     .description = "Skip tests whose names contain FILTER (this flag can be used multiple times)",
     .read_option = read_skip},
    {.id = OptionId::Quiet,
     .short_name = 'q',
     .long_name = "quiet",
     .description = "Display one character per test instead of one line. Alias to --format=terse",
     .read_option = read_quiet},
    {.id = OptionId::Exact,
     .long_name = "exact",
     .description = "Exactly match filters rather than by substring",
     .read_option = set_flag<&RunOptions::exact>},
    {.id = OptionId::Color,
     .long_name = "color",
     .placeholder = "auto|always|never",
     .description = "Configure coloring of output:\n"
                    "    auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
                    "    always = always colorize output;\n"
                    "    never  = never colorize output;\n",
     .read_option = read_color},
    {.id = OptionId::Format,
     .long_name = "format",
     .placeholder = "pretty|terse|json|junit",
     .description = "Configure formatting of output:\n"
                    "    pretty = Print verbose output;\n"
                    "    terse  = Display one character per test;\n"
                    "    json   = Output a json document;\n"
                    "    junit  = Output a JUnit document\n",
     .read_option = read_format},
    {.id = OptionId::ShowOutput,
     .long_name = "show-output",
     .description = "Show captured stdout of successful tests",
     .read_option = set_flag<&RunOptions::show_output>},
    // The switch itself, answered before the gate; its setting makes it acceptable.
    {.id = OptionId::Unstable,
     .short_name = 'Z',
     .placeholder = "unstable-options",
     .description = "Enable development-only flags:\n"
                    "    unstable-options = Allow use of experimental features",
     .settings = development_settings},
    {.id = OptionId::ReportTime,
     .long_name = "report-time",
     .gate = Gate::Unstable,
     .description = "Show execution time of each test.\n"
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
     .settings = time_settings,
     .read_option = read_time_limits},
    {.id = OptionId::EnsureTime,
     .long_name = "ensure-time",
     .gate = Gate::Unstable,
     .description = "Treat excess of the test execution time limit as error.\n"
                    "\n"
                    "Threshold values for this option can be configured via\n"
                    "`GOLDEN_TEST_TIME_UNIT`, `GOLDEN_TEST_TIME_INTEGRATION` and\n"
                    "`GOLDEN_TEST_TIME_DOCTEST` environment variables.\n"
                    "\n"
                    "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
                    "\n"
                    "`CRITICAL_TIME` here means the limit that should not be exceeded by test.",
     .settings = time_settings,
     .read_option = read_ensure_time},
    {.id = OptionId::Shuffle,
     .long_name = "shuffle",
     .gate = Gate::Unstable,
     .description = "Run tests in random order",
     .settings = shuffle_settings,
     .read_option = read_shuffle},
    {.id = OptionId::ShuffleSeed,
     .long_name = "shuffle-seed",
     .placeholder = "SEED",
     .gate = Gate::Unstable,
     .description = "Run tests in random order; seed the random number generator with SEED",
     .settings = seed_settings,
     .read_option = read_shuffle_seed},
    {.id = OptionId::NocaptureAlias,
     .long_name = "nocapture",
     .hidden = true,
     .description = "don't capture stdout/stderr of each task, allow printing directly",
     .read_option = set_flag<&RunOptions::capture_off>},
}};

// option_row indexes rows by the numeric value of an id, so row i must carry id i. A row placed
// out of order, or left default, fails the static_assert below at compile time.
constexpr bool table_is_indexed_by_id() {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (static_cast<std::size_t>(rows[i].id) != i) return false;
    }
    return true;
}
static_assert(table_is_indexed_by_id());

}  // namespace

SettingValue CommandLineReading::setting(const OptionRow& row, std::size_t at) const {
    // A gated row's settings read as absent unless -Z unstable-options was given.
    if (row.gate == Gate::Unstable && !unstable) return {};
    return environment.own(row.settings[at]);
}

std::string OptionRow::display_name() const {
    // The long name when there is one, else the short letter alone: the -Z row gives "Z".
    if (!long_name.empty()) return std::string(long_name);
    return std::string(1, short_name);
}

std::span<const OptionRow> option_table() { return rows; }

// Relies on the static_assert above: rows[i] has id i.
const OptionRow& option_row(OptionId id) { return rows[static_cast<std::size_t>(id)]; }

Error argument_error(std::string message) {
    return {make_error_code(HarnessErrc::InvalidArgument), std::move(message)};
}

// With the asserted channel_phrase, gated_error("json", "format") reads: The "json" format is only
// accepted on the development compiler with -Z unstable-options.
Error gated_error(std::string_view name, std::string_view kind) {
    return argument_error("The \"" + std::string(name) + "\" " + std::string(kind) + " is only accepted on the " +
                          std::string(channel_phrase) + " with -Z unstable-options");
}

}  // namespace harness
