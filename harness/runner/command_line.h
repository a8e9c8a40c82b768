// Turns the process arguments into RunOptions, a help request or an error, by the rows of
// option_table.h; the settings read with the command line are read here too. It writes nothing:
// the caller prints what it returns.
#pragma once

#include <span>
#include <string>
#include <variant>
#include <vector>

#include "harness/error.h"
#include "harness/expected.h"
#include "harness/settings.h"
#include "runner/run_options.h"

namespace harness {

// Help was asked for; the text to print, as it stands.
struct HelpRequested {
    std::string text;
};

// What a command line that can be used asks for: a run with these options, or help.
using CommandLineRequest = std::variant<RunOptions, HelpRequested>;

struct ParsedCommandLine {
    // The request, or the error of the command line (HarnessErrc::InvalidArgument, or
    // HarnessErrc::InvalidSetting for a setting read with it), printed as "error: " + its message.
    Expected<CommandLineRequest> result;
    // With options only: the warnings of the options given (in table order), for standard output
    // before anything else, each as it stands.
    std::vector<std::string> warnings;
};

// args holds all arguments, the program path first; settings are read through `environment`.
ParsedCommandLine parse_command_line(std::span<const std::string> args, const settings::Source& environment);

}  // namespace harness
