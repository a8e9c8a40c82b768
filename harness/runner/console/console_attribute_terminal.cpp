// Colour by console text attributes.
#include "runner/console/console_attribute_terminal.h"

namespace harness {

ConsoleAttributeTerminal::ConsoleAttributeTerminal(std::unique_ptr<platform::ConsoleHost> host,
                                                   std::unique_ptr<OutputSink> sink)
    : host_(std::move(host)),
      sink_(std::move(sink)),
      defaults_(console_attribute::colours_from_attribute(host_->text_attribute())),
      current_(defaults_) {}

std::error_code ConsoleAttributeTerminal::write(std::string_view bytes) { return sink_->write(bytes); }

std::error_code ConsoleAttributeTerminal::flush() { return sink_->flush(); }

Expected<bool> ConsoleAttributeTerminal::set_foreground(TerminalColour colour) {
    current_.foreground = colour;
    apply();
    return true;
}

Expected<bool> ConsoleAttributeTerminal::reset_colours() {
    current_ = defaults_;
    apply();
    return true;
}

void ConsoleAttributeTerminal::apply() {
    // A flush error here is the next write's to report; the colour change goes ahead.
    (void)sink_->flush();
    host_->set_text_attribute(console_attribute::attribute_for(current_));
}

}  // namespace harness
