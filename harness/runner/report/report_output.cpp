/*
 * Forwards each call to the console only while no error is held, and keeps that call's result. The
 * first error therefore stays, and nothing more reaches the console.
 */
#include "runner/report/report_output.h"

namespace harness {

void ReportOutput::write(std::string_view bytes) {
    if (!error_) error_ = console_.write(bytes);
}

void ReportOutput::put_plain(std::string_view text) {
    if (!error_) error_ = harness::put_plain(console_, text);
}

void ReportOutput::put_coloured(std::string_view text, TerminalColour colour) {
    if (!error_) error_ = harness::put_coloured(console_, text, colour);
}

}  // namespace harness
