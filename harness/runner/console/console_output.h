// The one output of every report: bytes and colour operations. Plain output, the terminfo
// terminal and the console-attribute terminal are its variants; whether colour is on is decided
// once, when the output is made.
#pragma once

#include <memory>
#include <string_view>
#include <system_error>

#include "harness/expected.h"
#include "harness/settings.h"
#include "runner/console/output_sink.h"
#include "runner/console/terminal_colour.h"
#include "runner/run_options.h"

namespace harness {

// Every operation does nothing by default: an output without colour keeps the colour calls of
// the base class, a discarding output keeps them all.
class ConsoleOutput {
public:
    virtual ~ConsoleOutput() = default;
    // Writes all bytes or returns the first error.
    [[nodiscard]] virtual std::error_code write(std::string_view bytes);
    [[nodiscard]] virtual std::error_code flush();
    // Writes all bytes at once, past any line buffering, and flushes (by default write, then flush).
    [[nodiscard]] virtual std::error_code write_whole(std::string_view bytes);
    // Whether the colour was applied.
    [[nodiscard]] virtual Expected<bool> set_foreground(TerminalColour colour);
    // Whether anything was done.
    [[nodiscard]] virtual Expected<bool> reset_colours();
};

// Bytes to a sink, never coloured.
class PlainOutput final : public ConsoleOutput {
public:
    explicit PlainOutput(std::unique_ptr<OutputSink> sink) : sink_(std::move(sink)) {}
    [[nodiscard]] std::error_code write(std::string_view bytes) override { return sink_->write(bytes); }
    [[nodiscard]] std::error_code flush() override { return sink_->flush(); }
    [[nodiscard]] std::error_code write_whole(std::string_view bytes) override { return sink_->write_whole(bytes); }

private:
    std::unique_ptr<OutputSink> sink_;
};

// The output for standard output. With colour: a terminfo terminal when TERM names a usable
// description (or MSYSCON=mintty.exe), else the console-attribute terminal, else plain output.
// Without colour: plain output, and no console is looked at. Never fails.
std::unique_ptr<ConsoleOutput> make_console_output(const settings::Lookup& environment, bool colour);

// Whether a report uses colour: never in list mode; else by mode, auto meaning "capture is on,
// NO_COLOR is not asked for and standard output is a terminal". always colours even under NO_COLOR.
bool colour_wanted(ColorMode mode, bool capture_on, bool list_mode, bool no_color, bool stdout_terminal);
// The same with the process's standard output.
bool choose_colour(ColorMode mode, bool capture_on, bool list_mode, bool no_color = false);

// The common NO_COLOR convention: set to any non-empty value, it asks for no colour.
bool no_color_requested(const settings::Lookup& environment);

// Writes the text, then flushes. Returns the first I/O error.
[[nodiscard]] std::error_code put_plain(ConsoleOutput& output, std::string_view text);

// Sets the foreground, writes, resets, flushes; on an output without colour only the write and
// the flush do anything. A colour that was not applied is not an error.
[[nodiscard]] std::error_code put_coloured(ConsoleOutput& output, std::string_view text, TerminalColour colour);

}  // namespace harness
