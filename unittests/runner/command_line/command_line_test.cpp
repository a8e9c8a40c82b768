// The harness command line against argument lists and a fake environment: the options it
// yields, or the error text it returns.
#include "runner/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runner/help_text.h"

namespace harness {
namespace {

using Environment = std::map<std::string, std::string>;

// Returns a lookup over a copy of the map held inside the lambda, so the lookup stays valid after
// the caller's map is gone. The rows rely on an absent name and a name with an empty value being
// different: GOLDEN_TEST_NOCAPTURE set to "" switches capture off.
settings::Lookup fake_environment(const Environment& environment) {
    return [environment](const std::string& name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        // Only absence gives nullopt. A present name yields its value even when that value is
        // empty.
        if (found == environment.end()) return std::nullopt;
        return found->second;
    };
}

// The alternative of a parse's result that a test looks at, or null when it holds another.
const RunOptions* options_in(const Expected<CommandLineRequest>& result) {
    // The result is tested first because dereferencing an Expected that holds an error is not
    // allowed. get_if then yields null when the request is, for example, HelpRequested rather than
    // RunOptions.
    return result ? std::get_if<RunOptions>(&*result) : nullptr;
}
// Same shape as options_in, for the help alternative. HelpWinsOverValueAndGateErrors uses it to
// tell a help request from both options and errors.
const HelpRequested* help_in(const Expected<CommandLineRequest>& result) {
    return result ? std::get_if<HelpRequested>(&*result) : nullptr;
}
// The inverse check: an error exists only when the result holds no request at all.
const Error* error_in(const Expected<CommandLineRequest>& result) { return result ? nullptr : &result.error(); }

// A parse result together with the text a caller would write to output for it. The tests can then
// check that a run or a failure prints nothing.
struct Parsed {
    Expected<CommandLineRequest> result;
    std::string output;
};

// Prepends the program path before parsing. The help tests show that the parser treats the first
// argument as the path and names it in the usage line. A test can give an argument list, a fake
// environment and a settings prefix, which defaults to the suite's standard one.
Parsed parse(const std::vector<std::string>& arguments, const Environment& environment = {},
             std::string_view prefix = settings::default_prefix) {
    // Every row's arguments therefore start at index one. This is why help output is compared with
    // help_text("golden_live").
    std::vector<std::string> args{"golden_live"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // The Source joins the fake lookup with the prefix. Setting names such as DEVELOPMENT_BUILD
    // are looked up under that prefix, so GOLDEN_TEST_ rows and GOLDEN_CLI_ rows read different
    // variables.
    ParsedCommandLine parsed =
        parse_command_line(args, settings::Source(fake_environment(environment), std::string(prefix)));
    // What the caller prints: the help text, or the warnings before the run.
    std::string output;
    if (const auto* help = help_in(parsed.result)) output = help->text;
    // Warnings are appended whatever the result holds. The empty-output checks on failing rows
    // therefore test that the parser itself returns no warnings when it fails.
    for (const std::string& warning : parsed.warnings) output += warning;
    return {std::move(parsed.result), std::move(output)};
}

// Quotes every element, so empty arguments stay visible in traces. For example, {"a", "-", ""}
// renders as ['a', '-', ''].
std::string render_list(const std::vector<std::string>& texts) {
    std::string rendered = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) rendered += ", ";
        rendered += "'" + texts[i] + "'";
    }
    return rendered + "]";
}

// Both thresholds are printed as raw nanosecond counts. A budget of 10 ms warn and 20 ms critical
// renders as 10000000ns/20000000ns.
std::string render_budget(const TimeBudget& budget) {
    return std::to_string(budget.warn.count()) + "ns/" + std::to_string(budget.critical.count()) + "ns";
}

// Every field, one per line, so that a mismatch names the field.
std::string render(const RunOptions& options) {
    // These arrays are indexed by each enum's integer value. Their order has to follow the
    // enumerators' declaration order for the rendered names to be right.
    constexpr const char* ignored_modes[] = {"skip", "include", "only"};
    constexpr const char* colours[] = {"auto", "always", "never"};
    constexpr const char* formats[] = {"pretty", "terse", "json", "junit"};
    // One string for all fields, one per line. A single EXPECT_EQ then shows exactly which lines
    // differ instead of just reporting unequal structs.
    std::ostringstream out;
    out << "list " << options.list << "\nfilters " << render_list(options.filters) << "\nexact " << options.exact
        << "\nskip " << render_list(options.skip) << "\nignored " << ignored_modes[static_cast<int>(options.ignored)]
        << "\nexclude_should_fail " << options.exclude_should_fail << "\nrun_cases " << options.run_cases
        << "\nrun_benchmarks " << options.run_benchmarks << "\nfail_fast " << options.fail_fast << "\nlog_file "
        << options.log_file.value_or("(none)") << "\ncapture_off " << options.capture_off << "\nworker_count "
        << (options.worker_count ? std::to_string(*options.worker_count) : "(none)") << "\ncolor "
        << colours[static_cast<int>(options.color)] << "\nformat " << formats[static_cast<int>(options.format)]
        << "\nshow_output " << options.show_output << "\nshuffle " << options.shuffle << "\nshuffle_seed "
        << (options.shuffle_seed ? std::to_string(*options.shuffle_seed) : "(none)") << "\ntime_limits ";
    // An absent time_limits and a present default TimeLimits render differently. This matters
    // because --report-time must produce defaults rather than leave the field empty.
    if (options.time_limits) {
        const TimeLimits& limits = *options.time_limits;
        out << "fail_on_excess=" << limits.fail_on_excess << " unit=" << render_budget(limits.unit)
            << " integration=" << render_budget(limits.integration)
            << " documentation=" << render_budget(limits.documentation);
    } else {
        out << "(none)";
    }
    // The trailing newline ends the last field like every other line.
    return out.str() + "\n";
}

// The development switch is present but empty. The rows show that an empty value is enough to open
// the gate, as "-Z unstable-options" is accepted with it.
const Environment development{{"GOLDEN_TEST_DEVELOPMENT_BUILD", ""}};

// Takes the map by value and adds the development switch. emplace leaves an existing key alone, so
// a caller's own value for the switch is kept.
Environment development_with(Environment more) {
    more.emplace("GOLDEN_TEST_DEVELOPMENT_BUILD", "1");
    return more;
}

// Nanoseconds per millisecond. Threshold settings are given in milliseconds, so "10,20" becomes 10
// * ms = 10000000 ns warn and 20000000 ns critical.
constexpr std::int64_t ms = 1'000'000;  // nanoseconds

// A row's expectation is an edit of a default-constructed RunOptions. Each row names only the
// fields its arguments change, and a do-nothing lambda means "exactly the defaults".
struct OptionsRow {
    std::vector<std::string> args;
    Environment environment;
    std::function<void(RunOptions&)> expect;  // applied to the defaults
};

// Rows run in order inside one test. The comment before a row states the parsing rule it pins
// down.
const OptionsRow options_rows[] = {
    {{}, {}, [](RunOptions&) {}},
    {{"golden", "list"},
     {},
     [](RunOptions& o) {
         // Free arguments become filters in the order given.
         o.filters = {"golden", "list"};
     }},
    // Free arguments and options mix; "-" and "" are free arguments.
    {{"a", "--exact", "-", ""},
     {},
     [](RunOptions& o) {
         // The empty argument is kept as a filter, not dropped.
         o.filters = {"a", "-", ""};
         o.exact = true;
     }},
    // "--" ends option reading: --list is a filter and no listing happens.
    {{"--", "--list", "-q"},
     {},
     [](RunOptions& o) {
         // Everything after "--" is a filter, including strings that look like options.
         o.filters = {"--list", "-q"};
     }},
    // A value is the next argument, whatever it looks like.
    {{"--skip", "--list", "--skip", "--", "x"},
     {},
     [](RunOptions& o) {
         // Both --skip occurrences take the next argument as their value, including "--list" and
         // "--". Because that "--" is used up as a value, it does not end option reading, and "x"
         // is an ordinary filter.
         o.skip = {"--list", "--"};
         o.filters = {"x"};
     }},
    {{"--skip=a", "--skip", "b", "--skip="},
     {},
     [](RunOptions& o) {
         // "--skip=" supplies an empty value rather than a missing one. The error rows show that a
         // bare "--logfile" with nothing after it is an error instead.
         o.skip = {"a", "b", ""};
     }},
    {{"--list", "--exact", "--show-output"},
     {},
     [](RunOptions& o) {
         o.list = true;
         o.exact = true;
         o.show_output = true;
     }},
    {{"--include-ignored"}, {}, [](RunOptions& o) { o.ignored = IgnoredMode::Include; }},
    {{"--ignored"}, {}, [](RunOptions& o) { o.ignored = IgnoredMode::Only; }},
    {{"--bench"},
     {},
     [](RunOptions& o) {
         // --bench alone runs benchmarks and no test cases. Adding --test keeps test cases on, as
         // the next row shows.
         o.run_benchmarks = true;
         o.run_cases = false;
     }},
    {{"--bench", "--test"}, {}, [](RunOptions& o) { o.run_benchmarks = true; }},
    {{"--test"}, {}, [](RunOptions&) {}},
    {{"--test-threads", "+4"}, {}, [](RunOptions& o) { o.worker_count = 4; }},
    {{"--test-threads=1"}, {}, [](RunOptions& o) { o.worker_count = 1; }},
    {{"--test-threads", "18446744073709551615"}, {}, [](RunOptions& o) { o.worker_count = 18446744073709551615u; }},
    {{"--color", "always"}, {}, [](RunOptions& o) { o.color = ColorMode::Always; }},
    {{"--color=never"}, {}, [](RunOptions& o) { o.color = ColorMode::Never; }},
    {{"--color", "auto"}, {}, [](RunOptions&) {}},
    {{"-q"}, {}, [](RunOptions& o) { o.format = ReportFormat::Terse; }},
    {{"--quiet"}, {}, [](RunOptions& o) { o.format = ReportFormat::Terse; }},
    {{"-q", "--format", "pretty"}, {}, [](RunOptions&) {}},
    {{"--format=terse"}, {}, [](RunOptions& o) { o.format = ReportFormat::Terse; }},
    {{"--no-capture"}, {}, [](RunOptions& o) { o.capture_off = true; }},
    {{"--nocapture"}, {}, [](RunOptions& o) { o.capture_off = true; }},
    {{"--nocapture", "--no-capture"}, {}, [](RunOptions& o) { o.capture_off = true; }},
    {{}, {{"GOLDEN_TEST_NOCAPTURE", ""}}, [](RunOptions& o) { o.capture_off = true; }},
    {{}, {{"GOLDEN_TEST_NOCAPTURE", "1"}}, [](RunOptions& o) { o.capture_off = true; }},
    {{}, {{"GOLDEN_TEST_NOCAPTURE", "0"}}, [](RunOptions&) {}},
    // Without the switch the shuffle settings and the time settings are not read at all.
    {{}, {{"GOLDEN_TEST_SHUFFLE", "1"}, {"GOLDEN_TEST_SHUFFLE_SEED", "abc"}}, [](RunOptions&) {}},
    {{"-Z", "unstable-options"},
     {{"GOLDEN_TEST_SHUFFLE", "1"}, {"GOLDEN_TEST_DEVELOPMENT_BUILD", ""}},
     [](RunOptions& o) { o.shuffle = true; }},
    {{"-Zunstable-options"}, development_with({{"GOLDEN_TEST_SHUFFLE", "0"}}), [](RunOptions&) {}},
    {{"-Zunstable-options"}, development_with({{"GOLDEN_TEST_SHUFFLE", ""}}), [](RunOptions& o) { o.shuffle = true; }},
    {{"-Zunstable-options"},
     development_with({{"GOLDEN_TEST_SHUFFLE_SEED", "+7"}}),
     [](RunOptions& o) { o.shuffle_seed = 7; }},
    // The option's seed wins; the setting is then not read.
    {{"-Zunstable-options", "--shuffle-seed", "5"},
     development_with({{"GOLDEN_TEST_SHUFFLE_SEED", "abc"}}),
     [](RunOptions& o) { o.shuffle_seed = 5; }},
    {{"-qZunstable-options", "--shuffle"},
     development,
     [](RunOptions& o) {
         // Short options cluster: in "-qZunstable-options" the -q is taken and -Z takes the rest
         // of the cluster as its value.
         o.format = ReportFormat::Terse;
         o.shuffle = true;
     }},
    {{"-Zunstable-options", "--shuffle-seed=18446744073709551615"},
     development,
     [](RunOptions& o) { o.shuffle_seed = 18446744073709551615u; }},
    {{"-Z", "unstable-options", "--force-run-in-process", "--exclude-should-panic", "--fail-fast"},
     development,
     [](RunOptions& o) {
         // --force-run-in-process is accepted past the gate but sets no field that render shows,
         // so only these two fields change.
         o.exclude_should_fail = true;
         o.fail_fast = true;
     }},
    {{"-Zunstable-options", "--format", "json"}, development, [](RunOptions& o) { o.format = ReportFormat::Json; }},
    {{"-Zunstable-options", "--format=junit", "-q"},
     development,
     [](RunOptions& o) { o.format = ReportFormat::Junit; }},
    {{"-Zunstable-options", "--report-time"}, development, [](RunOptions& o) { o.time_limits = TimeLimits{}; }},
    {{"-Zunstable-options", "--ensure-time"},
     development,
     [](RunOptions& o) {
         // --ensure-time turns on the same time report as --report-time and also makes an excess
         // count as a failure.
         o.time_limits = TimeLimits{};
         o.time_limits->fail_on_excess = true;
     }},
    {{"-Zunstable-options", "--report-time", "--ensure-time"},
     development_with({{"GOLDEN_TEST_TIME_UNIT", "10,20"},
                       {"GOLDEN_TEST_TIME_INTEGRATION", "+5,5"},
                       {"GOLDEN_TEST_TIME_DOCTEST", "0,0"}}),
     [](RunOptions& o) {
         o.time_limits = TimeLimits{};
         o.time_limits->fail_on_excess = true;
         // "+5,5" shows that a leading plus is accepted and that equal warn and critical times are
         // allowed. "0,0" shows that zero is allowed for the documentation budget.
         o.time_limits->unit = {Duration(10 * ms), Duration(20 * ms)};
         o.time_limits->integration = {Duration(5 * ms), Duration(5 * ms)};
         o.time_limits->documentation = {Duration(0), Duration(0)};
     }},
    // Thresholds beyond the range of a duration saturate rather than wrap round.
    {{"-Zunstable-options", "--report-time"},
     development_with({{"GOLDEN_TEST_TIME_INTEGRATION", "18446744073709551615,18446744073709551615"}}),
     [](RunOptions& o) {
         o.time_limits = TimeLimits{};
         // The largest unsigned 64-bit count of milliseconds times 1000000 does not fit in a
         // signed nanosecond count. Both values therefore clamp to Duration::max().
         o.time_limits->integration = {Duration::max(), Duration::max()};
     }},
    // Invalid thresholds do not matter when no time option asks for them.
    {{"-Zunstable-options"}, development_with({{"GOLDEN_TEST_TIME_UNIT", "bogus"}}), [](RunOptions&) {}},
};

// For each row the expected options are built from the defaults. An unexpected error is reported
// and the loop moves on, so one bad row does not hide the later ones.
TEST(CommandLine, YieldsTheOptionsOfEachArgumentList) {
    for (const OptionsRow& row : options_rows) {
        SCOPED_TRACE(render_list(row.args));
        const Parsed parsed = parse(row.args, row.environment);
        RunOptions expected;
        row.expect(expected);
        if (const auto* error = error_in(parsed.result)) {
            ADD_FAILURE() << "error: " << error->message();
            continue;
        }
        const auto* options = options_in(parsed.result);
        // Reached only when the result is neither an error nor options, which in practice means
        // help. ASSERT_NE then ends the whole test, not just this row.
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(render(*options), render(expected));
        // A successful run request prints nothing: no help text and no warning.
        EXPECT_EQ(parsed.output, "");
    }
}

TEST(CommandLine, AnEmptyArgumentListGivesTheDefaults) {
    // Even an argument list with no program path at all gives the defaults and no warnings.
    const ParsedCommandLine parsed = parse_command_line({}, fake_environment({}));
    EXPECT_TRUE(parsed.warnings.empty());
    const auto* options = options_in(parsed.result);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(render(*options), render(RunOptions{}));
}

// prefix defaults to the suite's own. Rows for other suites set it so that the settings they put
// in the environment are the ones the parser looks up.
struct ErrorRow {
    std::vector<std::string> args;
    Environment environment;
    std::string error;
    std::string_view prefix = settings::default_prefix;  // of the suite's settings
};

// Each row is one argument list and the complete message it must fail with. Where several things
// are wrong, the earlier check wins. For example, --include-ignored with --ignored and
// --test-threads 0 reports the mutual exclusion, while a bad --shuffle-seed is reported before
// that exclusion. Threshold values split at the first comma, so "100,200,300" complains about
// "200,300", and ",5" complains about an empty string.
const ErrorRow error_rows[] = {
    // The first stage: splitting the arguments into options and free arguments.
    {{"--frobnicate"}, {}, "Unrecognized option: 'frobnicate'"},
    {{"--frobnicate=1"}, {}, "Unrecognized option: 'frobnicate'"},
    {{"--q"}, {}, "Unrecognized option: 'q'"},
    {{"--=x"}, {}, "Unrecognized option: ''"},
    {{"-x"}, {}, "Unrecognized option: 'x'"},
    {{"-qx"}, {}, "Unrecognized option: 'x'"},
    {{"-q\xC3\xA9"}, {}, "Unrecognized option: '\xC3\xA9'"},
    {{"-\xFF"}, {}, "Unrecognized option: '\xFF'"},
    // A lead byte and its continuation bytes are named together, as written, even where they
    // encode no character (a surrogate).
    {{"-\xED\xA0\x80"}, {}, "Unrecognized option: '\xED\xA0\x80'"},
    {{"--list=yes"}, {}, "Option 'list' does not take an argument"},
    {{"--help="}, {}, "Option 'help' does not take an argument"},
    {{"--test-threads"}, {}, "Argument to option 'test-threads' missing"},
    {{"--logfile"}, {}, "Argument to option 'logfile' missing"},
    {{"-Z"}, development, "Argument to option 'Z' missing"},
    {{"-qZ"}, development, "Argument to option 'Z' missing"},
    {{"-q", "-q"}, {}, "Option 'quiet' given more than once"},
    {{"-qq"}, {}, "Option 'quiet' given more than once"},
    {{"-q", "--quiet"}, {}, "Option 'quiet' given more than once"},
    {{"-Zunstable-options", "-Z", "unstable-options"}, development, "Option 'Z' given more than once"},
    {{"--nocapture", "--nocapture"}, {}, "Option 'nocapture' given more than once"},
    {{"--test-threads=1", "--test-threads", "1"}, {}, "Option 'test-threads' given more than once"},
    // Duplicates are reported in the order of the option table, not of the arguments.
    {{"-q", "-q", "--list", "--list"}, {}, "Option 'list' given more than once"},
    // Argument errors win over help.
    {{"--help", "--help"}, {}, "Option 'help' given more than once"},
    {{"--help", "--frobnicate"}, {}, "Unrecognized option: 'frobnicate'"},
    {{"-h", "--color"}, {}, "Argument to option 'color' missing"},
    // The first failure stops the reading.
    {{"--frobnicate", "-q", "-q"}, {}, "Unrecognized option: 'frobnicate'"},
    // The second stage, the gates: -Z itself needs the development build, the gated options and
    // values need -Z unstable-options.
    {{"-Z", "unstable-options"}, {}, "the option `Z` is only accepted on the development compiler"},
    {{"-Zbogus"}, {}, "the option `Z` is only accepted on the development compiler"},
    {{"-Zbogus"}, development, "Unrecognized option to `Z`"},
    {{"-Z", "unstable-options "}, development, "Unrecognized option to `Z`"},
    {{"--force-run-in-process"},
     {},
     "The \"force-run-in-process\" flag is only accepted on the development compiler with -Z "
     "unstable-options"},
    {{"--exclude-should-panic"},
     {},
     "The \"exclude-should-panic\" flag is only accepted on the development compiler with -Z "
     "unstable-options"},
    {{"--fail-fast"},
     {},
     "The \"fail-fast\" flag is only accepted on the development compiler with -Z unstable-options"},
    {{"--report-time"},
     {},
     "The \"report-time\" flag is only accepted on the development compiler with -Z "
     "unstable-options"},
    {{"--ensure-time"},
     {},
     "The \"ensure-time\" flag is only accepted on the development compiler with -Z "
     "unstable-options"},
    {{"--shuffle"},
     {{"GOLDEN_TEST_SHUFFLE_SEED", "1"}, {"GOLDEN_TEST_DEVELOPMENT_BUILD", ""}},
     "The \"shuffle\" flag is only accepted on the development compiler with -Z unstable-options"},
    {{"--shuffle-seed", "1"},
     {},
     "The \"shuffle-seed\" option is only accepted on the development compiler with -Z "
     "unstable-options"},
    {{"--shuffle-seed", "x", "--shuffle", "--fail-fast"},
     {},
     "The \"fail-fast\" flag is only accepted on the development compiler with -Z unstable-options"},
    {{"--format", "json"},
     {},
     "The \"json\" format is only accepted on the development compiler with -Z unstable-options"},
    {{"--format=junit"},
     development,
     "The \"junit\" format is only accepted on the development compiler with -Z unstable-options"},
    // Settings and values, in the order they are evaluated.
    {{"-Zunstable-options", "--report-time"},
     development_with({{"GOLDEN_TEST_TIME_UNIT", "100"}}),
     "Duration variable GOLDEN_TEST_TIME_UNIT expected to have 2 numbers separated by comma, but "
     "got 100"},
    {{"-Zunstable-options", "--ensure-time"},
     development_with({{"GOLDEN_TEST_TIME_UNIT", "abc,100"}}),
     "Duration value in variable GOLDEN_TEST_TIME_UNIT is expected to be a number, but got abc"},
    {{"-Zunstable-options", "--ensure-time"},
     development_with({{"GOLDEN_TEST_TIME_INTEGRATION", "100,200,300"}}),
     "Duration value in variable GOLDEN_TEST_TIME_INTEGRATION is expected to be a number, but got "
     "200,300"},
    {{"-Zunstable-options", "--ensure-time"},
     development_with({{"GOLDEN_TEST_TIME_DOCTEST", ",5"}}),
     "Duration value in variable GOLDEN_TEST_TIME_DOCTEST is expected to be a number, but got "},
    {{"-Zunstable-options", "--report-time"},
     development_with({{"GOLDEN_TEST_TIME_DOCTEST", "6,5"}}),
     "Test execution warn time should be less or equal to the critical time"},
    // Another suite's settings: the error names the setting and its value.
    {{"-Zunstable-options", "--report-time"},
     {{"GOLDEN_CLI_DEVELOPMENT_BUILD", "1"}, {"GOLDEN_CLI_TIME_UNIT", "100,50"}},
     "the setting GOLDEN_CLI_TIME_UNIT is \"100,50\", but its warn time should be less or equal to its critical "
     "time",
     "GOLDEN_CLI_"},
    {{"-Zunstable-options", "--ensure-time"},
     {{"SORT_DEVELOPMENT_BUILD", "1"}, {"SORT_TIME_INTEGRATION", "2000,500"}},
     "the setting SORT_TIME_INTEGRATION is \"2000,500\", but its warn time should be less or equal to its "
     "critical time",
     "SORT_"},
    {{"-Zunstable-options", "--report-time"},
     {{"GOLDEN_CLI_DEVELOPMENT_BUILD", "1"}, {"GOLDEN_CLI_TIME_UNIT", "5,5"}, {"GOLDEN_CLI_TIME_DOCTEST", "6,5"}},
     "the setting GOLDEN_CLI_TIME_DOCTEST is \"6,5\", but its warn time should be less or equal to its critical "
     "time",
     "GOLDEN_CLI_"},
    // The thresholds are read unit first, then integration, then documentation.
    {{"-Zunstable-options", "--report-time"},
     development_with({{"GOLDEN_TEST_TIME_UNIT", "1"}, {"GOLDEN_TEST_TIME_INTEGRATION", "x"}}),
     "Duration variable GOLDEN_TEST_TIME_UNIT expected to have 2 numbers separated by comma, but "
     "got 1"},
    {{"-Zunstable-options", "--report-time", "--shuffle-seed", "x"},
     development_with({{"GOLDEN_TEST_TIME_UNIT", "1"}}),
     "Duration variable GOLDEN_TEST_TIME_UNIT expected to have 2 numbers separated by comma, but "
     "got 1"},
    {{"-Zunstable-options", "--shuffle-seed", "abc"},
     development,
     "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
    {{"-Zunstable-options", "--shuffle-seed", ""},
     development,
     "argument for --shuffle-seed must be a number (error: cannot parse integer from empty "
     "string)"},
    {{"-Zunstable-options", "--shuffle-seed", "-1"},
     development,
     "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
    {{"-Zunstable-options", "--shuffle-seed", "18446744073709551616"},
     development,
     "argument for --shuffle-seed must be a number (error: number too large to fit in target "
     "type)"},
    {{"-Zunstable-options", "--shuffle-seed", "1", "--include-ignored", "--ignored"},
     development,
     "the options --include-ignored and --ignored are mutually exclusive"},
    {{"-Zunstable-options"},
     development_with({{"GOLDEN_TEST_SHUFFLE_SEED", "abc"}}),
     "the setting GOLDEN_TEST_SHUFFLE_SEED is \"abc\", but it should be a number"},
    {{"-Zunstable-options", "--shuffle-seed", "x", "--include-ignored", "--ignored"},
     development,
     "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
    {{"--include-ignored", "--ignored", "--test-threads", "0"},
     {},
     "the options --include-ignored and --ignored are mutually exclusive"},
    {{"--test-threads", "0"}, {}, "argument for --test-threads must not be 0"},
    {{"--test-threads", "+0"}, {}, "argument for --test-threads must not be 0"},
    {{"--test-threads", "abc"},
     {},
     "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
    {{"--test-threads", "+"},
     {},
     "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
    {{"--test-threads", "-"},
     {},
     "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
    {{"--test-threads", " 4"},
     {},
     "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
    {{"--test-threads="},
     {},
     "argument for --test-threads must be a number > 0 (error: cannot parse integer from empty "
     "string)"},
    {{"--test-threads", "99999999999999999999"},
     {},
     "argument for --test-threads must be a number > 0 (error: number too large to fit in target "
     "type)"},
    {{"--test-threads", "0", "--color", "x"}, {}, "argument for --test-threads must not be 0"},
    {{"--color", "Always"}, {}, "argument for --color must be auto, always, or never (was Always)"},
    {{"--color="}, {}, "argument for --color must be auto, always, or never (was )"},
    {{"--color", "x", "--format", "y"}, {}, "argument for --color must be auto, always, or never (was x)"},
    {{"--format", "bogus"}, {}, "argument for --format must be pretty, terse, json or junit (was bogus)"},
    {{"-Zunstable-options", "--format", "JSON"},
     development,
     "argument for --format must be pretty, terse, json or junit (was JSON)"},
};

// Every row must fail with exactly its message. The first row that unexpectedly succeeds ends the
// test through ASSERT_NE, so later rows are then not checked.
TEST(CommandLine, ReturnsTheErrorTextOfEachBadArgumentList) {
    for (const ErrorRow& row : error_rows) {
        SCOPED_TRACE(render_list(row.args));
        // The row's prefix is passed through, so the other-suite rows read GOLDEN_CLI_ or SORT_
        // settings.
        const Parsed parsed = parse(row.args, row.environment, row.prefix);
        const auto* error = error_in(parsed.result);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->message(), row.error);
        // Nothing is written when the parse fails, not even the --logfile warning.
        EXPECT_EQ(parsed.output, "");
    }
}

// A setting read with the command line fails as a setting, everything else as an argument.
TEST(CommandLine, AnErrorSaysWhetherAnArgumentOrASettingIsWrong) {
    // Pairs an argument list with the error code the parse must carry.
    struct CodeRow {
        std::vector<std::string> args;
        Environment environment;
        HarnessErrc expected;
    };
    // The refused --shuffle is an argument error even though the environment is not involved in
    // refusing it. Only a bad value read from a setting, the shuffle seed or a time threshold,
    // gives InvalidSetting.
    const CodeRow rows[] = {
        {{"--bogus"}, {}, HarnessErrc::InvalidArgument},
        {{"--test-threads", "0"}, {}, HarnessErrc::InvalidArgument},
        {{"--shuffle"}, {}, HarnessErrc::InvalidArgument},
        {{"-Zunstable-options"}, development_with({{"GOLDEN_TEST_SHUFFLE_SEED", "abc"}}), HarnessErrc::InvalidSetting},
        {{"-Zunstable-options", "--report-time"},
         development_with({{"GOLDEN_TEST_TIME_UNIT", "1"}}),
         HarnessErrc::InvalidSetting},
    };
    for (const CodeRow& row : rows) {
        SCOPED_TRACE(render_list(row.args));
        const Parsed parsed = parse(row.args, row.environment);
        const auto* error = error_in(parsed.result);
        ASSERT_NE(error, nullptr);
        // The message is streamed on failure so a wrong code shows which error was produced.
        EXPECT_EQ(error->code(), row.expected) << error->message();
    }
}

TEST(CommandLine, TheLogfileWarningIsWrittenWithoutALineBreak) {
    // The deprecation warning is the whole output, with no trailing line break, while the option's
    // value is still stored.
    const Parsed parsed = parse({"--logfile", "run.log"});
    const auto* options = options_in(parsed.result);
    ASSERT_NE(options, nullptr);
    // log_file is optional; comparing it with a string literal is true only when it holds
    // "run.log".
    EXPECT_EQ(options->log_file, "run.log");
    EXPECT_EQ(parsed.output, "warning: `--logfile` is deprecated");

    // A later value error fails the parse, and then the deprecation warning is not produced
    // either.
    const Parsed failed = parse({"--logfile=run.log", "--color", "x"});
    EXPECT_TRUE(error_in(failed.result) != nullptr);
    EXPECT_EQ(failed.output, "");
}

TEST(CommandLine, HelpWinsOverValueAndGateErrors) {
    // Each list has an error of a kind that help outranks: a bad value, a refused gate, -Z without
    // the development build, a mutual exclusion. Argument-stage errors such as duplicates still
    // beat help, as the error rows show.
    const std::vector<std::vector<std::string>> rows = {
        {"--help"},
        {"-h"},
        {"-qh"},
        {"--help", "--format", "bogus"},
        {"-h", "--test-threads", "0"},
        {"-h", "-Zbogus"},
        {"--shuffle", "--fail-fast", "-h"},
        {"--help", "--include-ignored", "--ignored", "--logfile", "x"},
    };
    for (const auto& args : rows) {
        SCOPED_TRACE(render_list(args));
        const Parsed parsed = parse(args);
        EXPECT_TRUE(help_in(parsed.result) != nullptr);
        // Output equal to the help text alone shows that the --logfile warning of the last row is
        // not emitted when help is requested.
        EXPECT_EQ(parsed.output, help_text("golden_live"));
    }
}

TEST(CommandLine, HelpNamesTheProgramPathOrAnEllipsis) {
    // Calls parse_command_line directly so the first argument is a real path instead of the
    // helper's fixed "golden_live".
    const std::vector<std::string> args{"/opt/bin/suite", "-h"};
    const ParsedCommandLine parsed = parse_command_line(args, fake_environment({}));
    const auto* help = help_in(parsed.result);
    ASSERT_NE(help, nullptr);
    // rfind with position 0 returns 0 only when the text starts with the given prefix, so this
    // checks the opening of the help text.
    EXPECT_EQ(help->text.rfind("Usage: /opt/bin/suite [OPTIONS] [FILTERS...]\n\nOptions:\n", 0), 0u);
    // help_text puts any program name given, here "...", into the usage line unchanged.
    EXPECT_EQ(help_text("...").rfind("Usage: ... [OPTIONS] [FILTERS...]\n", 0), 0u);
}

}  // namespace
}  // namespace harness
