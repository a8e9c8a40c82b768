/*
 * Gives the base output its do-nothing defaults and holds the colour decision and the two write
 * helpers that reports go through. put_coloured sets the colour, writes, resets and flushes,
 * stopping at the first error.
 */
#include "runner/console/console_output.h"

#include "platform/system.h"

namespace harness {

std::error_code ConsoleOutput::write(std::string_view) { return {}; }

std::error_code ConsoleOutput::flush() { return {}; }

std::error_code ConsoleOutput::write_whole(std::string_view bytes) {
    if (const std::error_code error = write(bytes)) return error;
    return flush();
}

// False means no colour was applied, which put_coloured does not count as a failure.
Expected<bool> ConsoleOutput::set_foreground(TerminalColour) { return false; }

Expected<bool> ConsoleOutput::reset_colours() { return false; }

bool colour_wanted(ColorMode mode, bool capture_on, bool list_mode, bool no_color, bool stdout_terminal) {
    if (list_mode) return false;
    switch (mode) {
        case ColorMode::Always: return true;
        case ColorMode::Never: return false;
        case ColorMode::Auto: return capture_on && !no_color && stdout_terminal;
    }
    // Reached only for a value outside the enumeration.
    return false;
}

bool choose_colour(ColorMode mode, bool capture_on, bool list_mode, bool no_color) {
    // Asked only when it matters, so a run that decides otherwise never looks at the terminal.
    return colour_wanted(mode, capture_on, list_mode, no_color,
                         mode == ColorMode::Auto && !list_mode && platform::stdout_is_terminal());
}

bool no_color_requested(const settings::Lookup& environment) {
    // Any bytes count, text or not: the convention asks only for a value that is not empty.
    const SettingValue value = environment("NO_COLOR");
    // NO_COLOR set to an empty value asks for nothing.
    return value.is_set() && !value.path().empty();
}

std::error_code put_plain(ConsoleOutput& output, std::string_view text) {
    if (auto error = output.write(text)) return error;
    return output.flush();
}

std::error_code put_coloured(ConsoleOutput& output, std::string_view text, TerminalColour colour) {
    // Only an Expected error stops here; a false result, the colour not applied, goes on to the
    // write.
    if (auto applied = output.set_foreground(colour); !applied) return applied.error().code();
    if (auto error = output.write(text)) return error;
    if (auto reset = output.reset_colours(); !reset) return reset.error().code();
    return output.flush();
}

}  // namespace harness
