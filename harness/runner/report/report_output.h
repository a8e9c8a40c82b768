// The output a report writer writes to: the console output (or the log file) behind it, and the
// first error that any of its calls met. Writers write without looking at each result; whoever
// drives them asks error() once, when an event or the run is over.
#pragma once

#include <string_view>
#include <system_error>

#include "runner/console/console_output.h"

namespace harness {

// Once a call has failed, every later call does nothing: the console behind it sees no call
// after the one that failed, and error() keeps that first error for the life of the output.
class ReportOutput {
public:
    // The console outlives this output.
    explicit ReportOutput(ConsoleOutput& console) : console_(console) {}
    ReportOutput(const ReportOutput&) = delete;
    ReportOutput& operator=(const ReportOutput&) = delete;

    // The bytes in one write, without a flush: how the machine-readable reports hand over a whole
    // line or piece, which line-buffered standard output shows when its line break arrives.
    void write(std::string_view bytes);
    // The text, then a flush (console_output.h's put_plain): the console reports show each text
    // at once.
    void put_plain(std::string_view text);
    // The text in the colour, then a flush (put_coloured).
    void put_coloured(std::string_view text, TerminalColour colour);

    bool has_error() const { return static_cast<bool>(error_); }
    std::error_code error() const { return error_; }

private:
    ConsoleOutput& console_;
    std::error_code error_;
};

}  // namespace harness
