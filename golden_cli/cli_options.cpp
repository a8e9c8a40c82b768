/*
 * Splits golden_cli's own leading options off a command line and fills CliOptions from them,
 * falling back to settings read through the given lookup. read_cli_options walks the arguments
 * from the second one, tries take_option for --cases and --program and a direct match for
 * --unreferenced, and stops at the first argument that none of them takes. Everything from that
 * argument on goes to the harness, behind the program's name. It then scans that remainder for
 * help and version flags, and settles the case directories and the program path from the options,
 * the settings or the default, in that order.
 */
#include "golden_cli/cli_options.h"

#include <system_error>

#include "harness/path_text.h"
#include "harness/setting_value.h"
#include "harness/text.h"
#include "platform/program_lookup.h"

namespace golden_cli {

// Printed ahead of the harness's own help, so it ends with a blank line that separates the two.
const std::string_view cli_usage =
    "Usage: golden_cli [--cases DIR]... [--program PATH] [OPTIONS] [FILTERS...]\n"
    "\n"
    "Runs every *.transcript file below the case directories, each as one case named\n"
    "by its path below its directory without the extension, and each ```transcript\n"
    "block of every *.md file there (<path without .md>/<n> or /<name>).\n"
    "\n"
    "golden_cli options (before all others):\n"
    "    --cases DIR         a directory of transcripts; may be given more than once\n"
    "                        (default: GOLDEN_CLI_CASES, a path list, else ./cases)\n"
    "    --program PATH      the program under test, run for its file name and for\n"
    "                        %{program} (default: GOLDEN_CLI_PROGRAM)\n"
    "    --unreferenced[=delete]  after a run of every case, list (or remove) the\n"
    "                        files beside the transcripts that no case read; status\n"
    "                        101 when any is listed (default: GOLDEN_CLI_UNREFERENCED)\n"
    "    --version           print golden_cli's version and run nothing\n"
    "\n"
    "GOLDEN_CLI_BLESS=1 rewrites the transcripts from what the commands did;\n"
    "GOLDEN_CLI_DIFF=0 leaves out the diff of a mismatch; GOLDEN_CLI_TIMEOUT (seconds)\n"
    "limits each command without %time-limit; GOLDEN_CLI_MAX_OUTPUT bounds the bytes\n"
    "kept of each output stream. GOLDEN_CLI_ENV=inherit gives commands golden_cli's\n"
    "own environment instead of the clean one. A golden_cli.toml file configures the\n"
    "transcripts at or below its directory. GOLDEN_CLI_CONSOLE_BLOCKS=1 runs\n"
    "```console blocks of *.md files too.\n"
    "\n"
    "The harness's options follow.\n"
    "\n";

// GOLDEN_CLI_VERSION is a macro that must expand to a string literal; adjacent literals join at
// compile time.
const std::string_view cli_version = "golden_cli " GOLDEN_CLI_VERSION "\n";

namespace {

// An option that take_option matches by its exact name, in either the separate or the '=' form.
struct LeadingOption {
    std::string_view name;
    bool repeatable;
};
constexpr LeadingOption cases_option = {"--cases", true};
constexpr LeadingOption program_option = {"--program", false};

// The value of `option` at arguments[index] ("--name value" or "--name=value"), advancing `index`
// past it; none when the argument is not this option. `error` is set when the value is missing.
std::optional<std::string> take_option(std::span<const std::string> arguments, std::size_t& index,
                                       const LeadingOption& option, std::string& error) {
    const std::string& argument = arguments[index];
    if (argument == option.name) {
        // The separate form with no argument after it is an error; `index` stays put, so the
        // caller gets none and then finds `error` set.
        if (index + 1 >= arguments.size()) {
            error = std::string(option.name) + " needs a value";
            return std::nullopt;
        }
        // Steps over the name and its value: with ["golden_cli", "--cases", "t"] and index 1,
        // index becomes 3 and "t" is returned.
        index += 2;
        return arguments[index - 1];
    }
    // The '=' check keeps a longer argument such as --casesX from matching; "--cases=" yields an
    // empty value, which the caller refuses.
    if (argument.starts_with(option.name) && argument.size() > option.name.size() &&
        argument[option.name.size()] == '=') {
        index += 1;
        return argument.substr(option.name.size() + 1);
    }
    return std::nullopt;
}

}  // namespace

harness::Expected<CliOptions> read_cli_options(std::span<const std::string> arguments,
                                               const harness::settings::Lookup& lookup) {
    CliOptions options;
    std::vector<std::filesystem::path> given_cases;
    std::optional<std::filesystem::path> given_program;
    // Index 0 is the program's name and is skipped; with an empty span, the loop does not run at
    // all.
    std::size_t index = arguments.empty() ? 0 : 1;
    std::string error;
    while (index < arguments.size()) {
        if (auto directory = take_option(arguments, index, cases_option, error)) {
            if (directory->empty()) return harness::Error("--cases needs a directory, not an empty value");
            given_cases.push_back(harness::path_from_utf8(*directory));
        } else if (auto program = take_option(arguments, index, program_option, error)) {
            if (program->empty()) return harness::Error("--program needs a path, not an empty value");
            if (given_program) return harness::Error("--program is given more than once");
            given_program = harness::path_from_utf8(*program);
        } else if (arguments[index] == "--unreferenced" || arguments[index].starts_with("--unreferenced=")) {
            const std::string& argument = arguments[index];
            if (options.unreferenced) return harness::Error("--unreferenced is given more than once");
            // A bare --unreferenced means list, the same as --unreferenced=list.
            if (argument == "--unreferenced" || argument == "--unreferenced=list") {
                options.unreferenced = harness::UnreferencedMode::List;
            } else if (argument == "--unreferenced=delete") {
                options.unreferenced = harness::UnreferencedMode::Delete;
            } else {
                // Any other value, for example --unreferenced=all, is refused with the text after
                // '=' quoted.
                return harness::Error("--unreferenced takes list or delete, not " +
                                      harness::quoted_text(argument.substr(argument.find('=') + 1)));
            }
            ++index;
        } else if (!error.empty()) {
            return harness::Error(error);
        } else {
            // The first argument golden_cli does not know ends its options; it and every argument
            // after it belong to the harness.
            break;
        }
    }
    // The harness gets the program's name first, as an ordinary argv would have, and then the rest
    // from `index` on.
    if (!arguments.empty()) options.harness_arguments.push_back(arguments.front());
    options.harness_arguments.insert(options.harness_arguments.end(),
                                     arguments.begin() + static_cast<std::ptrdiff_t>(index), arguments.end());
    // Starts at 1 to skip the program's name and stops at "--", after which -h, --help or
    // --version are plain arguments.
    for (std::size_t i = 1; i < options.harness_arguments.size(); ++i) {
        const std::string& argument = options.harness_arguments[i];
        if (argument == "--") break;
        if (argument == "-h" || argument == "--help") options.help = true;
        if (argument == "--version") options.version = true;
    }

    // The setting is read only when no --cases was given; if it names no directory either, ./cases
    // is used.
    if (given_cases.empty()) {
        const harness::SettingValue setting = lookup(std::string(cases_setting));
        given_cases = harness::platform::split_path_list(setting.path());
    }
    if (given_cases.empty()) given_cases.push_back(harness::path_from_utf8(default_case_directory));
    options.case_directories = std::move(given_cases);

    if (!given_program) {
        const harness::SettingValue setting = lookup(std::string(program_setting));
        if (!setting.path().empty()) given_program = setting.path();
    }
    // A program path from either source is made absolute against the current working directory; a
    // failure ends the whole read with an error.
    if (given_program) {
        std::error_code absolute_error;
        std::filesystem::path absolute = std::filesystem::absolute(*given_program, absolute_error);
        if (absolute_error) {
            return harness::Error("cannot make the program path " + harness::quoted_path(*given_program) + " absolute");
        }
        options.program = std::move(absolute);
    }
    return options;
}

}  // namespace golden_cli
