// Console text attributes and colour numbers.
#include "runner/console/console_attribute.h"

namespace harness::console_attribute {

std::uint8_t map_colour(std::uint8_t colour) {
    static constexpr std::uint8_t table[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // Only the low three bits index the table, e.g. 9 is read as 1 and gives 4.
    return table[colour & 7];
}

Colours colours_from_attribute(std::optional<std::uint16_t> attribute) {
    // Without an attribute word, the result is white on black.
    if (!attribute) return {7, 0};
    auto word = *attribute;
    // The intensity bit passes through unchanged, e.g. word 0x1C gives foreground 8|map(4) = 9 and
    // background map(1) = 4.
    auto foreground = static_cast<TerminalColour>((word & 8) | map_colour(word & 7));
    auto background = static_cast<TerminalColour>(((word >> 4) & 8) | map_colour((word >> 4) & 7));
    return {foreground, background};
}

std::uint16_t attribute_for(Colours colours) {
    unsigned word = map_colour(colours.foreground & 7);
    // Intensity is bit 3 for the foreground and bit 7 (128) for the background.
    if (colours.foreground > 7) word += 8;
    word += 16u * map_colour(colours.background & 7);
    if (colours.background > 7) word += 128;
    return static_cast<std::uint16_t>(word);
}

}  // namespace harness::console_attribute
