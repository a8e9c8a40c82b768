/*
 * Decides whether reports use colour and writes report text to the console output. Both write
 * helpers flush after writing, so text appears at once; coloured text is wrapped in a foreground
 * change and a reset.
 */
#include "harness/console/console_output.h"

#include "harness/platform/system.h"

namespace harness {

std::error_code ConsoleOutput::write(std::string_view) { return {}; }

std::error_code ConsoleOutput::flush() { return {}; }

Expected<bool> ConsoleOutput::set_foreground(TerminalColour) { return false; }

Expected<bool> ConsoleOutput::reset_colours() { return false; }

bool choose_colour(ColorMode mode, bool capture_on, bool list_mode) {
    // List mode wins over every mode, so even Always gives no colour when listing. Auto also needs
    // capture on: Auto with capture off gives false even on a terminal.
    if (list_mode) return false;
    switch (mode) {
        case ColorMode::Always: return true;
        case ColorMode::Never: return false;
        case ColorMode::Auto: return capture_on && platform::stdout_is_terminal();
    }
    return false;
}

std::error_code put_plain(ConsoleOutput& output, std::string_view text) {
    if (auto error = output.write(text)) return error;
    return output.flush();
}

std::error_code put_coloured(ConsoleOutput& output, std::string_view text, TerminalColour colour) {
    // Only an error stops the sequence before any text is written. A false result (colour not
    // applied) still goes on to write.
    if (auto applied = output.set_foreground(colour); !applied) return applied.error();
    if (auto error = output.write(text)) return error;
    if (auto reset = output.reset_colours(); !reset) return reset.error();
    return output.flush();
}

}  // namespace harness
