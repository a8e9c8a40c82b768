// Placeholder until the command line exists: only the program path is understood.
#include "harness/command_line.h"

namespace harness {

CommandLineResult parse_command_line(std::span<const std::string> args, const settings::Lookup&,
                                     OutputSink&) {
    if (args.size() <= 1) return RunOptions{};
    return CommandLineError{"command-line options are not supported yet"};
}

}  // namespace harness
