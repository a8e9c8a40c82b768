// The console output of a run: a terminfo terminal, else the console-attribute terminal, else
// plain standard output. Every failure on the way falls back silently.
#include "platform/console_platform.h"
#include "runner/console/console_attribute_terminal.h"
#include "runner/console/console_output.h"
#include "runner/console/terminfo_database.h"
#include "runner/console/terminfo_terminal.h"

namespace harness {

std::unique_ptr<ConsoleOutput> make_console_output(const settings::Lookup& environment, bool colour) {
    if (!colour) return std::make_unique<PlainOutput>(make_stdout_sink());
    auto description = terminfo::description_from_environment(environment, platform::home_directory(environment));
    if (description) return std::make_unique<TerminfoTerminal>(std::move(*description), make_stdout_sink());
    if (auto host = platform::make_console_host()) {
        return std::make_unique<ConsoleAttributeTerminal>(std::move(host), make_stdout_sink());
    }
    return std::make_unique<PlainOutput>(make_stdout_sink());
}

}  // namespace harness
