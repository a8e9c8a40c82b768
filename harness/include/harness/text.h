// Small text helpers shared by the harness, its reports and the suite: UTF-8 decoding, quoting,
// number parsing and number formatting. g++ 12's library has no <format>.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "harness/expected.h"

namespace harness {

// A byte sequence that reports render as a list of decimal numbers, never as text.
using Bytes = std::vector<std::uint8_t>;

inline std::string_view as_chars(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
inline Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

bool is_valid_utf8(std::string_view bytes);

// A character that a UTF-8 text begins with: its code point and the length of its sequence.
struct Utf8Character {
    char32_t code_point = 0;
    std::size_t length = 0;  // 1 to 4 bytes
};

// The character that `bytes` begins with when they begin with a well-formed UTF-8 sequence (the
// Unicode standard's table of well-formed byte sequences, chapter 3); none when they are empty
// or begin otherwise: an overlong form, a surrogate, a stray or missing continuation byte.
std::optional<Utf8Character> decode_utf8(std::string_view bytes);

// Decodes bytes as UTF-8, replacing every maximal ill-formed subpart with U+FFFD, as the Unicode
// standard recommends (chapter 3, "U+FFFD Substitution of Maximal Subparts").
std::string utf8_lossy(std::string_view bytes);
inline std::string utf8_lossy(std::span<const std::uint8_t> bytes) { return utf8_lossy(as_chars(bytes)); }

// "text" in double quotes with \" \\ \n \r \t \0 and \u{XX} for other control characters;
// all other characters, non-ASCII ones included, unchanged.
std::string quoted_text(std::string_view text);

// As quoted_text(), for bytes that need not be UTF-8: each byte of an ill-formed sequence as \xXX
// ("\xff"). Valid UTF-8 gives the same text as quoted_text().
std::string quoted_bytes(std::string_view bytes);

// The hexadecimal digit of `value` (0 to 15): 0 to 9, then a to f, or A to F when `upper`.
constexpr char hex_digit(unsigned value, bool upper = false) {
    return (upper ? "0123456789ABCDEF" : "0123456789abcdef")[value & 0xF];
}

// `value` in lowercase hexadecimal with at least `width` digits, zeros in front: 0 as "0",
// 10 with width 2 as "0a", 0x3a9 as "3a9".
std::string hex_text(std::uint64_t value, std::size_t width = 1);

// `byte` as \x and two lowercase hexadecimal digits ("\x1b"), as quoted_bytes() and golden_cli's
// transcripts write a byte that they cannot show as text.
std::string hex_escape(unsigned char byte);

// The contents of a JSON string (without the quotes): " \ and the control bytes escaped, \b \t \n
// \f \r by name and every other byte 0x00-0x1F and 0x7F as \u00XX with lowercase hex digits.
// Every other byte, multi-byte UTF-8 included, is copied unchanged.
std::string json_escaped(std::string_view text);

// Whole-number parsing with the error kinds that reports name.
enum class ParseIntErrc {
    Empty = 1,     // "cannot parse integer from empty string"
    InvalidDigit,  // "invalid digit found in string"
    PosOverflow,   // "number too large to fit in target type"
    NegOverflow,   // "number too small to fit in target type"
};
const std::error_category& parse_int_category();
std::error_code make_error_code(ParseIntErrc errc);

// The numbers of option values and settings, one grammar for all: an optional single "+", then
// decimal digits with at most one "." among them, at least one digit in all ("30", "+7", "007",
// "2.5", ".5", "2."). No "-", exponent, white space or other form. Fails with Empty for an empty
// text, InvalidDigit for any other character (a lone "+" or "." included), and PosOverflow when
// the whole part is beyond 2^64 - 1; a wrong character wins over a whole part too large.
struct DecimalNumber {
    std::uint64_t whole = 0;
    std::string fraction;    // the digits after the ".", as written; empty when there are none
    bool has_point = false;  // whether a "." was written
};
Expected<DecimalNumber> parse_decimal(std::string_view text);

// A whole number of the same grammar: an optional single "+", then one or more decimal digits,
// nothing else (a "." is an invalid digit).
Expected<std::uint64_t> parse_u64(std::string_view text);
// An optional "+" or "-", then one or more decimal digits, nothing else.
Expected<std::int32_t> parse_i32(std::string_view text);

// Removes Unicode white space from both ends of UTF-8 text.
std::string_view trim_unicode_whitespace(std::string_view text);

// Seconds with exactly `decimals` decimals, rounded to nearest: 0.012, 1.500, 3.21.
std::string fixed_decimals(double value, int decimals);

// The shortest decimal text that reads back as the same double, never in exponent form,
// without a fraction when whole: 2, 0.5, 0.01234.
std::string shortest_decimal(double value);

// `text` with each occurrence of `from`, found left to right without overlap, replaced by `to`; an
// empty `from` replaces nothing.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace harness

template <>
struct std::is_error_code_enum<harness::ParseIntErrc> : std::true_type {};
