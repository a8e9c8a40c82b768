// The terminal that colours text with the escape sequences of a terminfo description.
#pragma once

#include <cstdint>
#include <memory>

#include "runner/console/console_output.h"
#include "runner/console/terminfo_database.h"
#include "runner/console/terminfo_expand.h"

namespace harness {

// The colours a description offers: its "colors" number when it has both "setaf" and "setab",
// else 0.
std::uint32_t terminfo_colour_count(const terminfo::Description& description);

class TerminfoTerminal final : public ConsoleOutput {
public:
    TerminfoTerminal(terminfo::Description description, std::unique_ptr<OutputSink> sink);

    std::uint32_t colour_count() const { return colour_count_; }
    const terminfo::Description& description() const { return description_; }

    [[nodiscard]] std::error_code write(std::string_view bytes) override;
    [[nodiscard]] std::error_code flush() override;
    // A bright colour (8 to 15) that the terminal lacks becomes its normal form; a colour at or
    // over the count is not applied. Writes the expanded "setaf" without its padding.
    [[nodiscard]] Expected<bool> set_foreground(TerminalColour colour) override;
    // Writes the first of "sgr0", "sgr", "op" that the description has, expanded, without its
    // padding.
    [[nodiscard]] Expected<bool> reset_colours() override;

private:
    Expected<bool> write_expanded(const std::string& capability, std::span<const terminfo::Value>);

    terminfo::Description description_;
    std::unique_ptr<OutputSink> sink_;
    std::uint32_t colour_count_;
    terminfo::StaticVariables statics_;
};

}  // namespace harness
