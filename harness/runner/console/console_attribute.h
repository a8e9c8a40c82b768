// The arithmetic of console text attributes: a 16-bit word whose low nibble is the foreground
// and next nibble the background, each with bits blue, green, red and intensity (the Windows
// console's layout), against colour numbers 0-15 whose low bits are red, green, blue.
#pragma once

#include <cstdint>
#include <optional>

#include "runner/console/terminal_colour.h"

namespace harness::console_attribute {

// Swaps the red and blue bits of a 3-bit colour; its own inverse: 0 1 2 3 4 5 6 7 -> 0 4 2 6 1 5 3 7.
std::uint8_t map_colour(std::uint8_t colour);

struct Colours {
    TerminalColour foreground;
    TerminalColour background;
    bool operator==(const Colours&) const = default;
};

// The colours of a console attribute word; without one (the console could not be read) white
// on black.
Colours colours_from_attribute(std::optional<std::uint16_t> attribute);

// The attribute word that shows the colours: low three bits mapped, intensity for numbers over 7.
std::uint16_t attribute_for(Colours colours);

}  // namespace harness::console_attribute
