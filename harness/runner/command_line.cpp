// Reads the argument list in three stages, all from the rows of option_table.h: split it into
// option occurrences and free arguments, then (unless help was asked for) check the gates, then
// let every row read its occurrences and its settings into RunOptions. The first error of a stage
// ends the parse.
#include "runner/command_line.h"

#include <optional>
#include <string_view>
#include <vector>

#include "harness/text.h"
#include "runner/help_text.h"
#include "runner/option_table.h"

namespace harness {
namespace {

constexpr std::string_view unknown_program_path = "...";
constexpr std::string_view unstable_value = "unstable-options";

const OptionRow* find_long(std::string_view name) {
    for (const OptionRow& option : option_table()) {
        if (!option.long_name.empty() && option.long_name == name) return &option;
    }
    return nullptr;
}

const OptionRow* find_short(std::string_view character) {
    if (character.size() != 1) return nullptr;
    for (const OptionRow& option : option_table()) {
        if (option.short_name != '\0' && option.short_name == character[0]) return &option;
    }
    return nullptr;
}

// The length of the UTF-8 sequence at the start of `text`: a lead byte and the continuation bytes
// it announces (so an encoded surrogate counts as one), or 1 for a byte that starts none; an unknown
// option is named by its whole sequence.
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
    if (length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

Error unrecognized(std::string_view name) { return argument_error("Unrecognized option: '" + std::string(name) + "'"); }

Error argument_missing(std::string_view name) {
    return argument_error("Argument to option '" + std::string(name) + "' missing");
}

// Splits args (program path excluded) into occurrences and free arguments.
Error read_arguments(std::span<const std::string> args, Occurrences& out) {
    auto record = [&out](const OptionRow& option, std::string value) {
        out.values[static_cast<std::size_t>(option.id)].push_back(std::move(value));
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-') {
            out.free.push_back(arg);
            continue;
        }
        if (arg == "--") {
            out.free.insert(out.free.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }

        if (arg[1] == '-') {
            const std::string_view tail = std::string_view(arg).substr(2);
            const std::size_t equals = tail.find('=');
            const std::string_view name = tail.substr(0, equals);
            std::optional<std::string> inline_value;
            if (equals != std::string_view::npos) inline_value = std::string(tail.substr(equals + 1));

            const OptionRow* option = find_long(name);
            if (option == nullptr) return unrecognized(name);
            if (!option->takes_value()) {
                if (inline_value) {
                    return argument_error("Option '" + std::string(name) + "' does not take an argument");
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
            const std::string_view character = group.substr(pos, character_length(group.substr(pos)));
            const OptionRow* option = find_short(character);
            if (option == nullptr) return unrecognized(character);
            pos += character.size();
            if (!option->takes_value()) {
                record(*option, {});
                continue;
            }
            if (pos < group.size()) {
                record(*option, std::string(group.substr(pos)));
            } else if (i + 1 < args.size()) {
                record(*option, args[++i]);
            } else {
                return argument_missing(character);
            }
            break;
        }
    }

    for (const OptionRow& option : option_table()) {
        if (!option.repeatable && out.of(option.id).size() > 1) {
            return argument_error("Option '" + option.display_name() + "' given more than once");
        }
    }
    return Error::success();
}

// With the switch off, the first gated option given, in table order.
Error check_gates(const Occurrences& given, bool unstable) {
    if (unstable) return Error::success();
    for (const OptionRow& option : option_table()) {
        if (option.gate == Gate::Unstable && given.given(option.id)) {
            return gated_error(option.long_name, option.takes_value() ? "option" : "flag");
        }
    }
    return Error::success();
}

// Every row reads once. The rows that read settings with the command line go first, so that an
// invalid setting stops the parse before any value of the command line is judged; then the
// others, each in table order.
Error read_rows(const CommandLineReading& reading, RunOptions& options) {
    const auto reads_settings_now = [](const OptionRow& option) {
        return !option.settings.empty() && option.settings_read == SettingsRead::WithCommandLine;
    };
    for (const bool settings_first : {true, false}) {
        for (const OptionRow& option : option_table()) {
            if (option.read_option == nullptr || reads_settings_now(option) != settings_first) continue;
            if (Error error = option.read_option(option, reading, options)) return error;
        }
    }
    return Error::success();
}

ParsedCommandLine refused(Error error) { return {std::move(error), {}}; }

}  // namespace

ParsedCommandLine parse_command_line(std::span<const std::string> args, const settings::Source& environment) {
    const std::string_view program_path = args.empty() ? unknown_program_path : args.front();

    Occurrences given;
    if (Error error = read_arguments(args.empty() ? args : args.subspan(1), given)) return refused(std::move(error));

    if (given.given(OptionId::Help)) {
        return {CommandLineRequest{HelpRequested{help_text(program_path, environment.prefix())}}, {}};
    }

    bool unstable = false;
    if (const auto z_value = given.value(OptionId::Unstable)) {
        if (!environment.own(option_row(OptionId::Unstable).settings[0])) {
            return refused(argument_error("the option `Z` is only accepted on the " + std::string(channel_phrase)));
        }
        if (*z_value != unstable_value) return refused(argument_error("Unrecognized option to `Z`"));
        unstable = true;
    }
    if (Error error = check_gates(given, unstable)) return refused(std::move(error));

    RunOptions options;
    options.filters = given.free;
    if (Error error = read_rows(CommandLineReading{given, unstable, environment}, options)) {
        return refused(std::move(error));
    }

    std::vector<std::string> warnings;
    for (const OptionRow& option : option_table()) {
        if (!option.warning.empty() && given.given(option.id)) warnings.emplace_back(option.warning);
    }
    return {CommandLineRequest{std::move(options)}, std::move(warnings)};
}

}  // namespace harness
