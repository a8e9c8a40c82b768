// The one output of every report: a terminal with colour operations, or plain standard output,
// with the two write primitives of the console reports.
#pragma once

#include <memory>
#include <string_view>
#include <system_error>

#include "harness/console/terminal.h"
#include "harness/run_options.h"
#include "harness/settings.h"

namespace harness {

class ConsoleOutput {
public:
    // Colour calls are made on the terminal.
    static ConsoleOutput terminal(std::unique_ptr<Terminal> terminal);
    // Plain output: a stream on which colour calls are never made.
    static ConsoleOutput plain(std::unique_ptr<OutputSink> sink);

    bool is_terminal() const { return terminal_ != nullptr; }

    [[nodiscard]] std::error_code write(std::string_view bytes);
    [[nodiscard]] std::error_code flush();
    Terminal* terminal() { return terminal_.get(); }

private:
    std::unique_ptr<Terminal> terminal_;
    std::unique_ptr<OutputSink> sink_;
};

// The output for standard output: a terminfo terminal when TERM names a usable description
// (or MSYSCON=mintty.exe), else the console-attribute terminal, else plain output. Never fails.
ConsoleOutput make_console_output(const settings::Lookup& environment);

// Whether a report uses colour: never in list mode; else by mode, auto meaning "capture is on
// and standard output is a terminal".
bool choose_colour(ColorMode mode, bool capture_on, bool list_mode);

// Writes the text, then flushes. Returns the first I/O error.
[[nodiscard]] std::error_code put_plain(ConsoleOutput& output, std::string_view text);

// On a terminal with use_colour: set the foreground, write, reset, flush. Otherwise write and
// flush. A colour that was not applied is not an error.
[[nodiscard]] std::error_code put_coloured(ConsoleOutput& output, bool use_colour,
                                           std::string_view text, TerminalColour colour);

}  // namespace harness
