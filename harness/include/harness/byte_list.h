// Byte sequences rendered as lists of decimal numbers, as the equality form of a failed check
// shows them; long lists are written into memory reserved once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace harness {

// Reserves room for `capacity` bytes in a text about to be written; a large text asks the system
// for large pages, whose first touch costs far less per byte than that of small ones.
void reserve_text(std::string& text, std::size_t capacity);

// "[1, 2, 3]": every byte as a decimal number; "[]" when empty.
std::string byte_list(std::span<const std::uint8_t> bytes);
// A bound on the length of byte_list(bytes), found without reading them, and the list appended to
// `out` without a text of its own: for a message that holds a long list and is allocated once.
std::size_t byte_list_capacity(std::span<const std::uint8_t> bytes);
void append_byte_list(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace harness
