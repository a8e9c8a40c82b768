// Turns the process arguments into RunOptions, a help request or an error text.
#pragma once

#include <span>
#include <string>
#include <variant>

#include "harness/console/terminal.h"
#include "harness/run_options.h"
#include "harness/settings.h"

namespace harness {

// The help text has been written.
struct HelpShown {};

struct CommandLineError {
    std::string text;  // printed as "error: " + text
};

using CommandLineResult = std::variant<RunOptions, HelpShown, CommandLineError>;

// args holds all arguments, the program path first. Help and the --logfile warning are written
// to `out`; settings are read through `environment`.
CommandLineResult parse_command_line(std::span<const std::string> args,
                                     const settings::Lookup& environment, OutputSink& out);

}  // namespace harness
