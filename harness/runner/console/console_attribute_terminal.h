// The terminal of a console whose colours are text attributes (the Windows console): it writes
// no escape sequences, it changes the console's attribute word around coloured text.
#pragma once

#include <memory>

#include "platform/console_platform.h"
#include "runner/console/console_attribute.h"
#include "runner/console/console_output.h"

namespace harness {

class ConsoleAttributeTerminal final : public ConsoleOutput {
public:
    // Reads the console's current colours as the defaults that every reset restores.
    ConsoleAttributeTerminal(std::unique_ptr<platform::ConsoleHost> host, std::unique_ptr<OutputSink> sink);

    console_attribute::Colours defaults() const { return defaults_; }

    [[nodiscard]] std::error_code write(std::string_view bytes) override;
    [[nodiscard]] std::error_code flush() override;
    // Always applied; a console that refuses the attribute is ignored.
    [[nodiscard]] Expected<bool> set_foreground(TerminalColour colour) override;
    [[nodiscard]] Expected<bool> reset_colours() override;

private:
    // Flushes what was written in the old colours first, then sets the attribute.
    void apply();

    std::unique_ptr<platform::ConsoleHost> host_;
    std::unique_ptr<OutputSink> sink_;
    console_attribute::Colours defaults_;
    console_attribute::Colours current_;
};

}  // namespace harness
