/*
 * Text helpers for the harness: UTF-8 validation, decoding and lossy repair, quoting and JSON
 * escaping, integer and decimal parsing with std::error_code results, Unicode white-space
 * trimming, number formatting and hex rendering. sequence_length is the one rule for well-formed
 * UTF-8; is_valid_utf8, decode_utf8, utf8_lossy, quoted_bytes and trim_unicode_whitespace step
 * through text by its results. parse_u64 and parse_i32 share parse_magnitude, whose errors use the
 * ParseIntErrc category defined here.
 */
#include "harness/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

namespace harness {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// The length of the well-formed prefix of the sequence that starts at `at` (1 to 4 when the
// whole sequence is well-formed), or the length of its maximal ill-formed subpart, negated.
int sequence_length(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Lead bytes C0, C1 and F5 to FF, and a lone continuation byte, start no sequence and take the
    // -1 branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 needs a second byte of at least A0, which excludes overlong three-byte forms; ED caps
        // it at 9F, which excludes the surrogates D800 to DFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 needs at least 90 (no overlong four-byte form) and F4 at most 8F (nothing above
        // 10FFFF).
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        // A truncated or bad continuation returns -i, the count of bytes before it: E2 82 41 gives
        // -2, so lossy repair replaces E2 82 with one replacement character and resumes at 41.
        if (at + i >= bytes.size()) return -i;
        const unsigned char next = byte(at + i);
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (next < lo || next > hi) return -i;
    }
    return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const int length = sequence_length(bytes, at);
        if (length < 0) return false;
        at += static_cast<std::size_t>(length);
    }
    return true;
}

std::optional<Utf8Character> decode_utf8(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    const int length = sequence_length(bytes, 0);
    if (length <= 0) return std::nullopt;
    // The mask keeps the lead byte's payload bits for each length; index 0 is never used because
    // length is positive here.
    static constexpr unsigned char lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t code_point = static_cast<unsigned char>(bytes[0]) & lead_mask[length];
    // E2 82 AC gives 0x2, then 0x82, then 0x20AC, with length 3.
    for (int i = 1; i < length; ++i) {
        code_point = (code_point << 6) | (static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]) & 0x3F);
    }
    return Utf8Character{code_point, static_cast<std::size_t>(length)};
}

std::string utf8_lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        // ASCII runs are copied in one append before the classifier is asked about the next
        // non-ASCII byte.
        std::size_t run = at;
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
        text.append(bytes.substr(at, run - at));
        at = run;
        if (at == bytes.size()) break;
        const int length = sequence_length(bytes, at);
        if (length > 0) {
            text.append(bytes.substr(at, static_cast<std::size_t>(length)));
            at += static_cast<std::size_t>(length);
        } else {
            text.append(replacement_character);
            // An ill-formed part is skipped by its negated length, so each maximal ill-formed
            // subpart becomes exactly one replacement character.
            at += static_cast<std::size_t>(-length);
        }
    }
    return text;
}

namespace {

// The characters of valid UTF-8 text as quoted_text() escapes them, without the quotes.
void append_escaped(std::string& result, std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': result += "\\\""; break;
            case '\\': result += "\\\\"; break;
            case '\n': result += "\\n"; break;
            case '\r': result += "\\r"; break;
            case '\t': result += "\\t"; break;
            case '\0': result += "\\0"; break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    result += "\\u{" + hex_text(byte) + "}";
                } else {
                    result.push_back(c);
                }
        }
    }
}

}  // namespace

std::string quoted_text(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    result.push_back('"');
    append_escaped(result, text);
    result.push_back('"');
    return result;
}

std::string quoted_bytes(std::string_view bytes) {
    std::string result;
    result.reserve(bytes.size() + 2);
    result.push_back('"');
    std::size_t at = 0;
    while (at < bytes.size()) {
        const int length = sequence_length(bytes, at);
        if (length > 0) {
            append_escaped(result, bytes.substr(at, static_cast<std::size_t>(length)));
            at += static_cast<std::size_t>(length);
            continue;
        }
        // Each byte of an ill-formed part gets its own \x escape, so the output shows the raw
        // bytes, while well-formed sequences are escaped as quoted_text does.
        for (int i = 0; i < -length; ++i, ++at) {
            result += hex_escape(static_cast<unsigned char>(bytes[at]));
        }
    }
    result.push_back('"');
    return result;
}

namespace {

// The error category for ParseIntErrc codes: message() gives fixed wording for each code and a
// fallback for any other value.
class ParseIntCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "parse int"; }
    std::string message(int value) const override {
        switch (static_cast<ParseIntErrc>(value)) {
            case ParseIntErrc::Empty: return "cannot parse integer from empty string";
            case ParseIntErrc::InvalidDigit: return "invalid digit found in string";
            case ParseIntErrc::PosOverflow: return "number too large to fit in target type";
            case ParseIntErrc::NegOverflow: return "number too small to fit in target type";
        }
        return "unknown parse error";
    }
};

// Digits only (no sign); accumulates as a magnitude up to `limit`.
Expected<std::uint64_t> parse_magnitude(std::string_view digits, std::uint64_t limit, ParseIntErrc overflow) {
    // No digits counts as an invalid digit here; callers report Empty themselves before stripping
    // a sign, so "-" alone gives InvalidDigit.
    if (digits.empty()) return make_error_code(ParseIntErrc::InvalidDigit);
    std::uint64_t value = 0;
    bool too_large = false;
    for (const char c : digits) {
        if (c < '0' || c > '9') return make_error_code(ParseIntErrc::InvalidDigit);
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // The test keeps value * 10 + digit within `limit` without overflowing: with limit
        // 2147483647, value 214748364 accepts digit 7 ((2147483647 - 7) / 10 = 214748364) but not
        // 8.
        if (too_large || value > (limit - digit) / 10) {
            too_large = true;  // keep scanning: an invalid digit later wins
            continue;
        }
        value = value * 10 + digit;
    }
    if (too_large) return make_error_code(overflow);
    return value;
}

}  // namespace

const std::error_category& parse_int_category() {
    static const ParseIntCategory category;
    return category;
}

std::error_code make_error_code(ParseIntErrc errc) { return {static_cast<int>(errc), parse_int_category()}; }

Expected<DecimalNumber> parse_decimal(std::string_view text) {
    if (text.empty()) return make_error_code(ParseIntErrc::Empty);
    // A leading '+' is accepted but a '-' is not: it reaches parse_magnitude and fails as an
    // invalid digit.
    if (text.front() == '+') text.remove_prefix(1);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    // Either side of the point may be empty, so ".5" and "5." parse, but "." and "+" alone do not.
    if (whole.empty() && fraction.empty()) return make_error_code(ParseIntErrc::InvalidDigit);
    if (std::any_of(fraction.begin(), fraction.end(), [](char c) { return c < '0' || c > '9'; })) {
        return make_error_code(ParseIntErrc::InvalidDigit);
    }
    DecimalNumber number;
    number.fraction = std::string(fraction);
    number.has_point = point != std::string_view::npos;
    if (!whole.empty()) {
        const auto value = parse_magnitude(whole, std::numeric_limits<std::uint64_t>::max(), ParseIntErrc::PosOverflow);
        if (!value) return value.error();
        number.whole = *value;
    }
    return number;
}

Expected<std::uint64_t> parse_u64(std::string_view text) {
    // A point is refused before parse_decimal, so only whole numbers with an optional '+' are
    // accepted.
    if (text.find('.') != std::string_view::npos) return make_error_code(ParseIntErrc::InvalidDigit);
    const auto number = parse_decimal(text);
    if (!number) return number.error();
    return number->whole;
}

Expected<std::int32_t> parse_i32(std::string_view text) {
    if (text.empty()) return make_error_code(ParseIntErrc::Empty);
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    // A negative magnitude may reach 2147483648, one more than the positive limit, so INT32_MIN
    // parses; the negation happens in 64 bits before narrowing.
    auto magnitude = parse_magnitude(text, negative ? max + 1 : max,
                                     negative ? ParseIntErrc::NegOverflow : ParseIntErrc::PosOverflow);
    if (!magnitude) return magnitude.error();
    const auto value = static_cast<std::int64_t>(*magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
}

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto character = decode_utf8(text.substr(begin));
        if (!character || !is_white_space(character->code_point)) break;
        begin += character->length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last sequence: at most three continuation bytes.
        std::size_t start = end - 1;
        // At most three continuation bytes are stepped over, and the decoded sequence must reach
        // exactly to `end`; an invalid or stray byte stops the trim there.
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        const auto character = decode_utf8(text.substr(start, end - start));
        if (!character || character->length != end - start || !is_white_space(character->code_point)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string fixed_decimals(double value, int decimals) {
    char buffer[64];
    const int size = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return std::string(buffer, static_cast<std::size_t>(size));
}

std::string shortest_decimal(double value) {
    // Fixed notation with no precision gives the shortest text that reads back the same.
    char buffer[400];
    // 400 bytes hold any double in fixed notation; the longest, a negative denormal, needs under
    // 330 characters.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    result.reserve(text.size());
    std::size_t at = 0;
    while (true) {
        // An empty `from` matches nothing, so the text comes back unchanged instead of the loop
        // never ending.
        const std::size_t found = from.empty() ? std::string_view::npos : text.find(from, at);
        if (found == std::string_view::npos) break;
        result.append(text.substr(at, found - at));
        result.append(to);
        // The search resumes after the replaced occurrence, so matches never overlap and `to` is
        // never rescanned: "aaa" with "aa" to "b" gives "ba".
        at = found + from.size();
    }
    result.append(text.substr(at));
    return result;
}

std::string hex_text(std::uint64_t value, std::size_t width) {
    std::string text;
    // The do-while emits at least one digit, so 0 gives "0"; zeros are padded on the left up to
    // `width`, and wider values are never cut: hex_text(0x12, 4) gives "0012".
    do {
        text.insert(text.begin(), hex_digit(static_cast<unsigned>(value & 0xF)));
        value >>= 4;
    } while (value != 0);
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

std::string hex_escape(unsigned char byte) { return {'\\', 'x', hex_digit(byte >> 4), hex_digit(byte & 0xF)}; }

std::string json_escaped(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 8);
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        switch (byte) {
            case '"': result += "\\\""; break;
            case '\\': result += "\\\\"; break;
            case 0x08: result += "\\b"; break;
            case '\t': result += "\\t"; break;
            case '\n': result += "\\n"; break;
            case 0x0C: result += "\\f"; break;
            case '\r': result += "\\r"; break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    result += "\\u00" + hex_text(byte, 2);
                } else {
                    result += character;
                }
        }
    }
    return result;
}

}  // namespace harness
