// Reads the argument list in three stages: split it into option occurrences and free arguments,
// then (unless help was asked for) check the unstable-option gate, then turn the occurrences
// and the environment settings into RunOptions. The first error of a stage ends the parse.
#include "harness/command_line.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "harness/error.h"
#include "harness/help_text.h"
#include "harness/text.h"

namespace harness {
namespace {

// Names the program in help text when the argument list is empty.
constexpr std::string_view unknown_program_path = "...";
constexpr std::string_view unstable_value = "unstable-options";
constexpr std::string_view logfile_warning = "warning: `--logfile` is deprecated";

// The values of each option's occurrences (empty texts for flags), and the free arguments.
struct Arguments {
    // Indexed by the numeric value of OptionId, so option_count must cover every id.
    std::array<std::vector<std::string>, option_count> occurrences;
    std::vector<std::string> free;

    const std::vector<std::string>& of(OptionId id) const {
        return occurrences[static_cast<std::size_t>(id)];
    }
    bool given(OptionId id) const { return !of(id).empty(); }
    // Only the first occurrence is returned; repeatable options are read whole through of().
    std::optional<std::string> value(OptionId id) const {
        if (!given(id)) return std::nullopt;
        return of(id).front();
    }
};

const OptionSpec* find_long(std::string_view name) {
    for (const OptionSpec& option : option_table()) {
        // An option without a long name has an empty long_name and is never matched, so `--=x` is
        // reported as an unrecognised empty name.
        if (!option.long_name.empty() && option.long_name == name) return &option;
    }
    return nullptr;
}

const OptionSpec* find_short(std::string_view character) {
    if (character.size() != 1) return nullptr;
    for (const OptionSpec& option : option_table()) {
        if (option.short_name != '\0' && option.short_name == character[0]) return &option;
    }
    return nullptr;
}

// The length of the UTF-8 character at the start of `text`; 1 for a byte that starts none, so
// that an unknown option is named by its whole character when it has one.
std::size_t character_length(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    }
    // A sequence cut short by the end of the argument, or broken by a byte that is not a
    // continuation, is named by its lead byte alone.
    if (length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

std::string unrecognized(std::string_view name) {
    return "Unrecognized option: '" + std::string(name) + "'";
}

std::string argument_missing(std::string_view name) {
    return "Argument to option '" + std::string(name) + "' missing";
}

// Splits args (program path excluded) into occurrences and free arguments.
std::optional<std::string> read_arguments(std::span<const std::string> args, Arguments& out) {
    auto record = [&out](const OptionSpec& option, std::string value) {
        out.occurrences[static_cast<std::size_t>(option.id)].push_back(std::move(value));
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Anything not starting with '-', and a lone "-", is a free argument.
        if (arg.size() < 2 || arg[0] != '-') {
            out.free.push_back(arg);
            continue;
        }
        // After "--" every remaining argument is free, even one that looks like an option.
        if (arg == "--") {
            out.free.insert(out.free.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                            args.end());
            break;
        }

        if (arg[1] == '-') {
            const std::string_view tail = std::string_view(arg).substr(2);
            const std::size_t equals = tail.find('=');
            const std::string_view name = tail.substr(0, equals);
            std::optional<std::string> inline_value;
            // Only the first '=' splits, so `--logfile=a=b` gives the value `a=b`, and
            // `--logfile=` gives an empty value rather than a missing one.
            if (equals != std::string_view::npos) inline_value = std::string(tail.substr(equals + 1));

            const OptionSpec* option = find_long(name);
            if (option == nullptr) return unrecognized(name);
            if (!option->takes_value()) {
                if (inline_value) {
                    return "Option '" + std::string(name) + "' does not take an argument";
                }
                record(*option, {});
            } else if (inline_value) {
                record(*option, std::move(*inline_value));
            } else if (i + 1 < args.size()) {
                record(*option, args[++i]);
            } else {
                return argument_missing(name);
            }
            continue;
        }

        // A group of short options; a value-taking one takes the rest of the group.
        const std::string_view group(arg);
        std::size_t pos = 1;
        while (pos < group.size()) {
            // Each short option is looked up by its whole UTF-8 character, so an unknown `-é` is
            // named as one character.
            const std::string_view character = group.substr(pos, character_length(group.substr(pos)));
            const OptionSpec* option = find_short(character);
            if (option == nullptr) return unrecognized(character);
            pos += character.size();
            if (!option->takes_value()) {
                record(*option, {});
                continue;
            }
            // In `-abvalue`, flag a is recorded, then b (if it takes a value) gets `value` and the
            // group ends.
            if (pos < group.size()) {
                record(*option, std::string(group.substr(pos)));
            } else if (i + 1 < args.size()) {
                record(*option, args[++i]);
            } else {
                return argument_missing(character);
            }
            // A value-taking option ends the group, whether its value came from the group or from
            // the next argument.
            break;
        }
    }

    // Repetition is checked only after the whole list is split, so an unrecognised option later in
    // the list is reported first.
    for (const OptionSpec& option : option_table()) {
        if (!option.repeatable && out.of(option.id).size() > 1) {
            return "Option '" + option.display_name() + "' given more than once";
        }
    }
    return std::nullopt;
}

std::string gated_message(std::string_view name, std::string_view kind) {
    return "The \"" + std::string(name) + "\" " + std::string(kind) + " is only accepted on the " +
           std::string(channel_phrase) + " with -Z unstable-options";
}

std::optional<std::string> check_gate(const Arguments& arguments, bool unstable) {
    if (unstable) return std::nullopt;
    constexpr OptionId gated_flags[] = {
        OptionId::ForceRunInProcess, OptionId::ExcludeShouldFail, OptionId::FailFast,
        OptionId::ReportTime,        OptionId::EnsureTime,        OptionId::Shuffle,
    };
    // The flags are checked in this listed order and then the seed option, so the first gated one
    // in this list is named, not the first on the command line.
    for (OptionId id : gated_flags) {
        if (arguments.given(id)) return gated_message(option_spec(id).long_name, "flag");
    }
    if (arguments.given(OptionId::ShuffleSeed)) {
        return gated_message(option_spec(OptionId::ShuffleSeed).long_name, "option");
    }
    return std::nullopt;
}

// Milliseconds as a Duration; amounts beyond its range (about 292 years) saturate instead of
// wrapping round to a small or negative time.
Duration milliseconds_to_duration(std::uint64_t milliseconds) {
    // Duration::max() in whole milliseconds is the largest amount that converts without overflow.
    constexpr auto max_milliseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Duration::max()).count());
    if (milliseconds > max_milliseconds) return Duration::max();
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(milliseconds));
}

// Reads one threshold setting into `budget`, which keeps its default when the setting is absent.
std::optional<std::string> read_time_budget(const settings::Source& environment, std::string_view rest,
                                            TimeBudget& budget) {
    // The full name is used both for the lookup and in every error message.
    const std::string name = environment.name(rest);
    const std::optional<std::string> value = environment(name);
    if (!value) return std::nullopt;
    // Only the first comma splits, so "1,2,3" fails on its second part "2,3" as not a number.
    const std::size_t comma = value->find(',');
    if (comma == std::string::npos) {
        return "Duration variable " + name +
               " expected to have 2 numbers separated by comma, but got " + *value;
    }
    const std::string_view parts[] = {std::string_view(*value).substr(0, comma),
                                      std::string_view(*value).substr(comma + 1)};
    std::uint64_t milliseconds[2] = {};
    for (std::size_t i = 0; i < 2; ++i) {
        const Expected<std::uint64_t> parsed = parse_u64(parts[i]);
        if (!parsed) {
            return "Duration value in variable " + name +
                   " is expected to be a number, but got " + std::string(parts[i]);
        }
        milliseconds[i] = *parsed;
    }
    // Equal warn and critical times are allowed; only warn above critical, such as "500,100", is
    // refused.
    if (milliseconds[0] > milliseconds[1]) {
        return std::string("Test execution warn time should be less or equal to the critical time");
    }
    // `budget` is written only after both parts parse and are in order, so a failure leaves it at
    // its default.
    budget = {milliseconds_to_duration(milliseconds[0]), milliseconds_to_duration(milliseconds[1])};
    return std::nullopt;
}

std::optional<std::string> read_time_limits(const settings::Source& environment, TimeLimits& limits) {
    // The unit, integration and doctest settings are read in that order, and the first error stops
    // the rest.
    if (auto error = read_time_budget(environment, settings::time_unit, limits.unit)) return error;
    if (auto error = read_time_budget(environment, settings::time_integration, limits.integration)) {
        return error;
    }
    return read_time_budget(environment, settings::time_doctest, limits.documentation);
}

// Present with any text other than "0", the empty text included.
bool switched_on(const settings::Source& environment, std::string_view rest) {
    const std::optional<std::string> value = environment.own(rest);
    return value.has_value() && *value != "0";
}

std::optional<std::string> read_settings(const Arguments& arguments, bool unstable,
                                         const settings::Source& environment, RunOptions& options) {
    // Time limits are read only when --report-time or --ensure-time is given, and --ensure-time
    // also sets fail_on_excess.
    if (arguments.given(OptionId::ReportTime) || arguments.given(OptionId::EnsureTime)) {
        TimeLimits limits;
        limits.fail_on_excess = arguments.given(OptionId::EnsureTime);
        if (auto error = read_time_limits(environment, limits)) return error;
        options.time_limits = limits;
    }

    // The shuffle setting counts only with -Z unstable-options; the flag itself has already passed
    // the gate.
    options.shuffle = arguments.given(OptionId::Shuffle) ||
                      (unstable && switched_on(environment, settings::shuffle));

    // A --shuffle-seed value wins; the setting is read only when no seed option is given and
    // unstable options are on.
    if (const auto seed = arguments.value(OptionId::ShuffleSeed)) {
        const Expected<std::uint64_t> parsed = parse_u64(*seed);
        if (!parsed) {
            return "argument for --shuffle-seed must be a number (error: " +
                   parsed.error().message() + ")";
        }
        options.shuffle_seed = *parsed;
    } else if (unstable) {
        if (const auto value = environment.own(settings::shuffle_seed)) {
            const Expected<std::uint64_t> parsed = parse_u64(*value);
            if (!parsed) {
                return "the setting " + environment.name(settings::shuffle_seed) + " is " +
                       quoted_text(*value) + ", but it should be a number";
            }
            options.shuffle_seed = *parsed;
        }
    }

    options.exact = arguments.given(OptionId::Exact);
    options.list = arguments.given(OptionId::List);
    options.skip = arguments.of(OptionId::Skip);
    options.run_benchmarks = arguments.given(OptionId::Bench);
    // Cases run unless --bench is given without --test; --bench with --test runs both.
    options.run_cases = !arguments.given(OptionId::Bench) || arguments.given(OptionId::Test);
    options.exclude_should_fail = arguments.given(OptionId::ExcludeShouldFail);
    options.force_run_in_process = arguments.given(OptionId::ForceRunInProcess);
    options.fail_fast = arguments.given(OptionId::FailFast);

    options.log_file = arguments.value(OptionId::Logfile);

    const bool include_ignored = arguments.given(OptionId::IncludeIgnored);
    const bool only_ignored = arguments.given(OptionId::Ignored);
    // Giving both is refused rather than letting one override the other.
    if (include_ignored && only_ignored) {
        return std::string("the options --include-ignored and --ignored are mutually exclusive");
    }
    options.ignored = include_ignored ? IgnoredMode::Include
                      : only_ignored  ? IgnoredMode::Only
                                      : IgnoredMode::Skip;

    options.filters = arguments.free;

    // Either spelling of the no-capture flag, or the nocapture setting switched on, turns capture
    // off.
    options.capture_off = arguments.given(OptionId::Nocapture) ||
                          arguments.given(OptionId::NoCapture) ||
                          switched_on(environment, settings::nocapture);

    if (const auto threads = arguments.value(OptionId::TestThreads)) {
        const Expected<std::uint64_t> parsed = parse_u64(*threads);
        if (!parsed) {
            return "argument for --test-threads must be a number > 0 (error: " +
                   parsed.error().message() + ")";
        }
        // Zero is refused separately because it parses as a valid number; huge counts are capped
        // at size_t's maximum where size_t is narrower than 64 bits.
        if (*parsed == 0) return std::string("argument for --test-threads must not be 0");
        options.worker_count = static_cast<std::size_t>(
            std::min<std::uint64_t>(*parsed, std::numeric_limits<std::size_t>::max()));
    }

    // The value is matched case-sensitively, so `Always` is refused.
    if (const auto color = arguments.value(OptionId::Color)) {
        if (*color == "auto") {
            options.color = ColorMode::Auto;
        } else if (*color == "always") {
            options.color = ColorMode::Always;
        } else if (*color == "never") {
            options.color = ColorMode::Never;
        } else {
            return "argument for --color must be auto, always, or never (was " + *color + ")";
        }
    }

    if (const auto format = arguments.value(OptionId::Format)) {
        if (*format == "pretty") {
            options.format = ReportFormat::Pretty;
        } else if (*format == "terse") {
            options.format = ReportFormat::Terse;
        } else if (*format == "json" || *format == "junit") {
            // json and junit are recognised by name before the unstable check, so the refusal
            // names the format through gated_message.
            if (!unstable) return gated_message(*format, "format");
            options.format = *format == "json" ? ReportFormat::Json : ReportFormat::Junit;
        } else {
            return "argument for --format must be pretty, terse, json or junit (was " + *format +
                   ")";
        }
    } else {
        // Only without --format does --quiet select terse output; with --format, --quiet does not
        // change the format.
        options.format = arguments.given(OptionId::Quiet) ? ReportFormat::Terse : ReportFormat::Pretty;
    }

    options.show_output = arguments.given(OptionId::ShowOutput);
    return std::nullopt;
}

ParsedCommandLine refused(std::string text) { return {CommandLineError{std::move(text)}, {}}; }

}  // namespace

ParsedCommandLine parse_command_line(std::span<const std::string> args, const settings::Source& environment) {
    // With an empty list the program is named "..." in help, and no arguments are read.
    const std::string_view program_path = args.empty() ? unknown_program_path : args.front();

    Arguments arguments;
    if (auto error = read_arguments(args.empty() ? args : args.subspan(1), arguments)) {
        return refused(std::move(*error));
    }

    // Help is answered before the -Z check, the gate and the settings, so `--help` succeeds even
    // beside gated or malformed options; only errors from splitting the list come first.
    if (arguments.given(OptionId::Help)) return {HelpRequested{help_text(program_path, environment.prefix())}, {}};

    bool unstable = false;
    if (const auto z_value = arguments.value(OptionId::Unstable)) {
        // -Z needs the development-build setting to be present, with any value, and then the exact
        // value `unstable-options`.
        if (!environment.own(settings::development_build)) {
            return refused("the option `Z` is only accepted on the " + std::string(channel_phrase));
        }
        if (*z_value != unstable_value) return refused("Unrecognized option to `Z`");
        unstable = true;
    }
    // The gate runs after -Z is validated, so gated options are refused only when unstable mode is
    // off.
    if (auto error = check_gate(arguments, unstable)) return refused(std::move(*error));

    RunOptions options;
    if (auto error = read_settings(arguments, unstable, environment, options)) {
        return refused(std::move(*error));
    }

    std::vector<std::string> warnings;
    // --logfile still sets log_file; it only adds a deprecation warning to the successful result.
    if (options.log_file) warnings.emplace_back(logfile_warning);
    return {std::move(options), std::move(warnings)};
}

}  // namespace harness
