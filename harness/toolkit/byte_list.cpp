#include "harness/byte_list.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/system.h"

namespace harness {

namespace {

// Each entry is a byte's digits followed by ", ", padded to eight bytes with its length last, so
// that a byte costs one eight-byte load and one eight-byte store.
struct ByteListEntry {
    char text[7];
    std::uint8_t size;
};
static_assert(sizeof(ByteListEntry) == 8);

const std::array<ByteListEntry, 256>& byte_list_table() {
    static const std::array<ByteListEntry, 256> table = [] {
        std::array<ByteListEntry, 256> entries{};
        for (int value = 0; value < 256; ++value) {
            ByteListEntry& entry = entries[static_cast<std::size_t>(value)];
            const int digits = std::snprintf(entry.text, sizeof entry.text, "%d", value);
            entry.text[digits] = ',';
            entry.text[digits + 1] = ' ';
            entry.size = static_cast<std::uint8_t>(digits + 2);
        }
        return entries;
    }();
    return table;
}

}  // namespace

void reserve_text(std::string& text, std::size_t capacity) {
    constexpr std::size_t large_text_size = std::size_t{8} << 20;
    text.reserve(capacity);
    if (capacity >= large_text_size) platform::prefer_large_pages(text.data(), capacity);
}

std::size_t byte_list_capacity(std::span<const std::uint8_t> bytes) {
    // "255, " is the longest entry; "[" and "]" take the place of the last ", ".
    return bytes.empty() ? 2 : 5 * bytes.size();
}

void append_byte_list(std::string& out, std::span<const std::uint8_t> bytes) {
    out.push_back('[');
    // Rendered a slice at a time into a buffer that stays in the cache, then appended: the
    // destination of a long list is memory fresh from the system, written once this way. Each
    // store writes the whole entry; the next entry overwrites what lies past the counted part.
    const auto& table = byte_list_table();
    constexpr std::size_t slice_size = 4096;
    char buffer[slice_size * 5 + sizeof(ByteListEntry)];
    for (std::size_t start = 0; start < bytes.size(); start += slice_size) {
        const std::span<const std::uint8_t> slice = bytes.subspan(start, std::min(slice_size, bytes.size() - start));
        char* position = buffer;
        for (const std::uint8_t byte : slice) {
            const ByteListEntry& entry = table[byte];
            std::memcpy(position, &entry, sizeof entry);
            position += entry.size;
        }
        if (start + slice.size() == bytes.size()) position -= 2;  // the last ", "
        out.append(buffer, static_cast<std::size_t>(position - buffer));
    }
    out.push_back(']');
}

std::string byte_list(std::span<const std::uint8_t> bytes) {
    std::string result;
    // Allocated once, and each of its pages written once: what the bound holds beyond the list
    // is never touched.
    reserve_text(result, byte_list_capacity(bytes));
    append_byte_list(result, bytes);
    return result;
}

}  // namespace harness
