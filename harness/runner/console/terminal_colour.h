// The colour numbers of the console reports.
#pragma once

#include <cstdint>

namespace harness {

// 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white; 8 to 15 bright forms.
using TerminalColour = std::uint8_t;
namespace colour {
constexpr TerminalColour red = 1;
constexpr TerminalColour green = 2;
constexpr TerminalColour yellow = 3;
constexpr TerminalColour cyan = 6;
}  // namespace colour

}  // namespace harness
