// Builds compiled terminfo files byte by byte (term(5)), for the decoder's tests and the
// terminal's: a legacy 16-bit or a 32-bit number format, raw values position by position.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runner/console/terminfo_names.h"

namespace harness::terminfo::testing {

// Raw number values for the two non-values; set_number fills the gap below a newly set index with
// absent, so skipped numbers read as missing.
inline constexpr std::int32_t absent = -1;
inline constexpr std::int32_t cancelled = -2;

// Each vector holds raw values indexed by a capability's position in the name tables. The set_
// methods place a value by name, and bytes() lays the fields out as a compiled file. Tests can
// also assign the vectors directly to write positions that have no standard name.
struct CompiledDescription {
    std::string names = "test|a terminal for tests";
    bool wide_numbers = false;                        // magic 01036, 32-bit numbers
    std::vector<std::uint8_t> booleans;               // raw bytes: 1 true, 0 false, 0xFE cancelled
    std::vector<std::int32_t> numbers;                // raw values; -1 absent, -2 cancelled
    std::vector<std::optional<std::string>> strings;  // none: absent
    std::vector<std::uint8_t> trailer;                // bytes after the string table

    // Growing the vector fills the skipped positions with 0 (false). A name missing from the table
    // gets the table's size as its index, so its value lands just past the standard ones.
    CompiledDescription& set_boolean(std::string_view name, std::uint8_t value = 1) {
        auto index = position(boolean_names(), name);
        if (booleans.size() <= index) booleans.resize(index + 1, 0);
        booleans[index] = value;
        return *this;
    }
    CompiledDescription& set_number(std::string_view name, std::int32_t value) {
        auto index = position(number_names(), name);
        if (numbers.size() <= index) numbers.resize(index + 1, absent);
        numbers[index] = value;
        return *this;
    }
    CompiledDescription& set_string(std::string_view name, std::optional<std::string> value) {
        auto index = position(string_names(), name);
        // resize default-constructs std::nullopt, so skipped strings are absent and get offset -1
        // in bytes().
        if (strings.size() <= index) strings.resize(index + 1);
        strings[index] = std::move(value);
        return *this;
    }

    // The string table is built first because the header needs its size and each present string
    // needs its offset. Example: strings {"ab", none, ""} give offsets 0, -1, 3 and the table
    // "ab\0\0" of size 4.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out;
        std::string table;
        std::vector<std::int16_t> offsets;
        for (const auto& value : strings) {
            if (!value) {
                offsets.push_back(-1);
                continue;
            }
            offsets.push_back(static_cast<std::int16_t>(table.size()));
            table += *value;
            table += '\0';
        }
        // Six little-endian 16-bit header words. The name size counts the terminating NUL. Casts
        // to int16 make counts above 32767 wrap.
        put16(out, wide_numbers ? 01036 : 0432);
        put16(out, static_cast<std::int16_t>(names.size() + 1));
        put16(out, static_cast<std::int16_t>(booleans.size()));
        put16(out, static_cast<std::int16_t>(numbers.size()));
        put16(out, static_cast<std::int16_t>(offsets.size()));
        put16(out, static_cast<std::int16_t>(table.size()));
        out.insert(out.end(), names.begin(), names.end());
        out.push_back(0);
        out.insert(out.end(), booleans.begin(), booleans.end());
        // Keeps the numbers on an even offset. With the default 25-byte names and one boolean this
        // is 12 + 26 + 1 = 39, so one zero byte is added.
        if (out.size() % 2 != 0) out.push_back(0);
        for (std::int32_t number : numbers) {
            if (wide_numbers) {
                put32(out, number);
            } else {
                put16(out, static_cast<std::int16_t>(number));
            }
        }
        for (std::int16_t offset : offsets) put16(out, offset);
        out.insert(out.end(), table.begin(), table.end());
        // Appended as-is, so tests can put an extended section or stray bytes after the string
        // table.
        out.insert(out.end(), trailer.begin(), trailer.end());
        return out;
    }

    // Little-endian, low byte first. Negative values keep their two's-complement bits, so -1
    // becomes FF FF and 0432 becomes 1A 01.
    static void put16(std::vector<std::uint8_t>& out, std::int32_t value) {
        auto bits = static_cast<std::uint16_t>(value);
        out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
        out.push_back(static_cast<std::uint8_t>(bits >> 8));
    }
    // Four bytes, low byte first. For example, -2 becomes FE FF FF FF.
    static void put32(std::vector<std::uint8_t>& out, std::int32_t value) {
        auto bits = static_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }

private:
    // Gives the index of name in table, or table.size() when the name is not there.
    static std::size_t position(std::span<const std::string_view> table, std::string_view name) {
        return static_cast<std::size_t>(std::find(table.begin(), table.end(), name) - table.begin());
    }
};

// A 16-colour xterm-like description: colours, setaf, setab, sgr0, sgr and op.
inline CompiledDescription colour_description() {
    // am, cols and colors make the boolean and number vectors longer than one entry. Each later
    // set_string grows the string vector up to that capability's position.
    CompiledDescription description;
    description.set_boolean("am").set_number("cols", 80).set_number("colors", 16);
    description.set_string("setaf", "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m");
    description.set_string("setab", "\x1b[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m");
    description.set_string("sgr0", "\x1b(B\x1b[m");
    description.set_string("sgr", "\x1b[0%?%p1%t;7%;m");
    description.set_string("op", "\x1b[39;49m");
    return description;
}

}  // namespace harness::terminfo::testing
