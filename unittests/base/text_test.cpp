/*
 * Checks the text helpers of the harness: UTF-8 repair, validation and decoding, hex and quoted
 * rendering, decimal byte lists, integer and decimal parsing, whitespace trimming, number
 * formatting and substring replacement. Most tests walk an array of rows, each pairing an input
 * with its expected result. Each check is wrapped in SCOPED_TRACE, so a failure names its row. A
 * refused parse is checked by the exact message or error code it carries, not only by its failure.
 */
#include "harness/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "harness/byte_list.h"

namespace harness {
namespace {

constexpr std::string_view fffd = "\xEF\xBF\xBD";

// Builds the expected text for `count` replaced subparts by joining that many copies of fffd; a
// count of zero gives the empty string.
std::string repeat_fffd(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += fffd;
    return text;
}

// `input` is a view because the rows use literals, while `expected` is built at run time by
// concatenation and so must own its bytes.
struct LossyRow {
    std::string_view input;
    std::string expected;
};

// Each row states how many replacements a malformed stretch yields, so one wrong split of a
// stretch shows up as a wrong count.
TEST(Utf8Lossy, ReplacesEachMaximalSubpartOnce) {
    const LossyRow rows[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFFz", "a" + repeat_fffd(1) + "z"},
        // The example of the Unicode standard, table 3-8: 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64.
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + repeat_fffd(3) + "b" + repeat_fffd(1) + "c" + repeat_fffd(2) + "d"},
        {"\xC0\xAF", repeat_fffd(2)},          // overlong lead bytes are never valid
        {"\xED\xA0\x80", repeat_fffd(3)},      // a surrogate: ED takes only 80..9F next
        {"\xF4\x90\x80\x80", repeat_fffd(4)},  // beyond U+10FFFF
        {"\xE2\x82", repeat_fffd(1)},          // truncated at the end of input
        {"\xF0\x9F\x98", repeat_fffd(1)},
    };
    for (const LossyRow& row : rows) {
        SCOPED_TRACE(std::string(row.input));
        EXPECT_EQ(utf8_lossy(row.input), row.expected);
        // An input is valid exactly when lossy repair leaves it unchanged, so one row table checks
        // both functions against each other.
        EXPECT_EQ(is_valid_utf8(row.input), std::string(row.input) == row.expected);
    }
}

// `length` is compared only when `code_point` is present; rows that are refused carry 0, and that
// 0 is never read.
struct DecodeRow {
    const char* why;
    std::string_view bytes;
    std::optional<char32_t> code_point;  // none: not a well-formed start
    std::size_t length;
};

// The boundaries of the table of well-formed sequences; only the first character counts.
constexpr DecodeRow decode_rows[] = {
    {"ASCII", "A\xFF", U'A', 1},
    {"two bytes", "\xCE\xA9x", U'\u03A9', 2},
    {"three bytes", "\xE2\x80\xA8", U'\u2028', 3},
    {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4},
    {"highest code point", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
    {"empty", "", std::nullopt, 0},
    {"overlong two bytes", "\xC0\x80", std::nullopt, 0},
    {"overlong three bytes", "\xE0\x80\x80", std::nullopt, 0},
    {"surrogate", "\xED\xA0\x80", std::nullopt, 0},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", std::nullopt, 0},
    {"stray continuation byte", "\x80", std::nullopt, 0},
    {"cut short", "\xE2\x80", std::nullopt, 0},
};

// ASSERT_EQ leaves the whole test on the first row whose presence differs, so the rows after it
// are not checked.
TEST(DecodeUtf8, DecodesTheFirstCharacterOnlyWhenItIsWellFormed) {
    for (const DecodeRow& row : decode_rows) {
        SCOPED_TRACE(row.why);
        const auto character = decode_utf8(row.bytes);
        ASSERT_EQ(character.has_value(), row.code_point.has_value());
        if (!character) continue;
        EXPECT_EQ(character->code_point, *row.code_point);
        EXPECT_EQ(character->length, row.length);
    }
}

// The width is a minimum, never a cut: 0xd800 at width 2 still shows all four digits, and 0 at the
// default width is the single digit "0". hex_escape always writes two digits.
TEST(HexText, WritesLowercaseDigitsPaddedToTheWidth) {
    EXPECT_EQ(hex_text(0), "0");
    EXPECT_EQ(hex_text(0x3a9), "3a9");
    EXPECT_EQ(hex_text(10, 2), "0a");
    EXPECT_EQ(hex_text(0xd800, 2), "d800");
    EXPECT_EQ(hex_text(0xffffffffffffffff, 16), "ffffffffffffffff");
    EXPECT_EQ(hex_digit(11), 'b');
    EXPECT_EQ(hex_digit(11, true), 'B');
    EXPECT_EQ(hex_escape(0x00), "\\x00");
    EXPECT_EQ(hex_escape(0x1b), "\\x1b");
    EXPECT_EQ(hex_escape(0xff), "\\xff");
}

TEST(Quoted, EscapesQuotesBackslashesAndControlCharacters) {
    EXPECT_EQ(quoted_text("say \"hi\"\\"), R"("say \"hi\"\\")");
    EXPECT_EQ(quoted_text("a\nb\tc\rd"), R"("a\nb\tc\rd")");
    EXPECT_EQ(quoted_text(std::string_view("\0\x1b\x7f", 3)), R"("\0\u{1b}\u{7f}")");
    EXPECT_EQ(quoted_text("\xE2\x86\x92"), "\"\xE2\x86\x92\"");
}

// Each byte that is not part of a well-formed sequence is escaped on its own, so the three bytes
// of an encoded surrogate become three \x escapes.
TEST(Quoted, ShowsBytesThatAreNotUtf8AsHexEscapes) {
    const struct {
        std::string_view bytes;
        std::string_view shown;
    } rows[] = {
        {"plain \"text\"\n", R"("plain \"text\"\n")"},  // the same as quoted_text
        {"\xE2\x86\x92", "\"\xE2\x86\x92\""},
        {"g\xff", R"("g\xff")"},
        {"\xC3(", R"("\xc3(")"},                  // a lead byte without its follower
        {"\xE2\x86", R"("\xe2\x86")"},            // a sequence cut short
        {"\xED\xA0\x80", R"("\xed\xa0\x80")"},    // an encoded surrogate
        {"\xC0\xAF\x1b", R"("\xc0\xaf\u{1b}")"},  // an overlong form, then a control
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.shown));
        EXPECT_EQ(quoted_bytes(row.bytes), row.shown);
    }
    // On valid UTF-8 the two quoting functions agree, so a text shows the same whichever one a
    // report uses.
    EXPECT_EQ(quoted_bytes("a\tb"), quoted_text("a\tb"));
}

// Bytes are written in decimal, separated by a comma and a space, inside brackets; no bytes give
// "[]".
TEST(ByteList, RendersDecimalBytes) {
    EXPECT_EQ(byte_list(to_bytes("")), "[]");
    EXPECT_EQ(byte_list(to_bytes("a")), "[97]");
    EXPECT_EQ(byte_list(Bytes{0, 9, 10, 99, 100, 255}), "[0, 9, 10, 99, 100, 255]");
}

// Long lists are rendered in slices of 4096 bytes; every length around a slice boundary must
// come out as the plain joined form, with no separator lost or left at a seam or at the end.
TEST(ByteList, LongListsMatchThePlainJoinedFormAtEverySliceBoundary) {
    // The sizes sit on both sides of the first and second 4096-byte seams; 12289 is three full
    // slices plus one byte, so it checks a slice that holds a single byte.
    for (const std::size_t size : {4095, 4096, 4097, 8191, 8192, 8193, 12289}) {
        SCOPED_TRACE(size);
        Bytes bytes(size);
        std::string joined = "[";
        for (std::size_t i = 0; i < size; ++i) {
            // The cast wraps modulo 256, which mixes one-, two- and three-digit values. For
            // example, i = 300 gives 2100 + 1 = 2101, and 2101 - 2048 = 53.
            bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
            // The separator goes before every byte except the first, so neither a seam nor the end
            // can carry a stray ", ".
            if (i > 0) joined += ", ";
            joined += std::to_string(bytes[i]);
        }
        joined += "]";
        EXPECT_EQ(byte_list(bytes), joined);
    }
}

// The bound is reached by lists of three-digit bytes alone, and never passed.
TEST(ByteList, CapacityBoundsTheLengthOfEveryList) {
    const Bytes rows[] = {{}, {0}, {255}, {255, 255, 255}, {9, 10, 99, 100, 255}, Bytes(5000, 200)};
    for (const Bytes& bytes : rows) {
        SCOPED_TRACE(bytes.size());
        const std::string list = byte_list(bytes);
        EXPECT_LE(list.size(), byte_list_capacity(bytes));
        // append_byte_list must add exactly the list after what the string already holds and leave
        // the prefix "x" untouched.
        std::string appended = "x";
        append_byte_list(appended, bytes);
        EXPECT_EQ(appended, "x" + list);
    }
    // 5000 bytes of 200 render as 5000 × 3 digits, plus 4999 × 2 separator characters, plus 2
    // brackets, which is 25000 characters. The capacity must equal this, which shows the bound is
    // tight.
    EXPECT_EQ(byte_list(Bytes(5000, 200)).size(), byte_list_capacity(Bytes(5000, 200)));
}

struct U64Row {
    std::string_view text;
    std::optional<std::uint64_t> value;
    std::string_view error;
};

// Leading zeros never count toward overflow, so the last row still parses. An invalid character
// anywhere is reported ahead of overflow, as the 20-nine rows with a trailing "x" or ".5" show.
TEST(ParseU64, AcceptsAnOptionalPlusAndDigitsOnly) {
    const U64Row rows[] = {
        {"0", 0, ""},
        {"+4", 4, ""},
        {"18446744073709551615", 18446744073709551615ULL, ""},
        {"18446744073709551616", std::nullopt, "number too large to fit in target type"},
        {"", std::nullopt, "cannot parse integer from empty string"},
        {"+", std::nullopt, "invalid digit found in string"},
        {"-", std::nullopt, "invalid digit found in string"},
        {"-1", std::nullopt, "invalid digit found in string"},
        {"abc", std::nullopt, "invalid digit found in string"},
        {"1 2", std::nullopt, "invalid digit found in string"},
        {"++1", std::nullopt, "invalid digit found in string"},
        {"99999999999999999999x", std::nullopt, "invalid digit found in string"},
        {"1.0", std::nullopt, "invalid digit found in string"},
        {"2.", std::nullopt, "invalid digit found in string"},
        {"99999999999999999999.5", std::nullopt, "invalid digit found in string"},
        {"0018446744073709551615", 18446744073709551615ULL, ""},
    };
    for (const U64Row& row : rows) {
        SCOPED_TRACE(std::string(row.text));
        const auto parsed = parse_u64(row.text);
        if (row.value) {
            ASSERT_TRUE(parsed);
            EXPECT_EQ(*parsed, *row.value);
        } else {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error().message(), row.error);
        }
    }
}

// The fraction stays as its digit text, leading zeros included. `has_point` tells "2." apart from
// "2", since both have a whole part of 2 and an empty fraction.
struct DecimalRow {
    std::string_view text;
    std::optional<std::uint64_t> whole;  // none: refused with `error`
    std::string_view fraction;
    bool has_point;
    std::string_view error;
};

// A point needs a digit on at least one side: ".5" and "2." parse, but "." and "+." do not. A
// whole part past the 64-bit range is reported as too large only when every other character is
// valid; "...16.x" reports an invalid digit instead.
TEST(ParseDecimal, ReadsOneGrammarOfSignDigitsAndOnePoint) {
    const DecimalRow rows[] = {
        {"30", 30, "", false, ""},
        {"+30", 30, "", false, ""},
        {"00000030", 30, "", false, ""},
        {"2.5", 2, "5", true, ""},
        {".5", 0, "5", true, ""},
        {"+.25", 0, "25", true, ""},
        {"2.", 2, "", true, ""},
        {"0.000000001", 0, "000000001", true, ""},
        {"18446744073709551615.99", 18446744073709551615ULL, "99", true, ""},
        {"18446744073709551616.5", std::nullopt, "", false, "number too large to fit in target type"},
        {"18446744073709551616.x", std::nullopt, "", false, "invalid digit found in string"},
        {"", std::nullopt, "", false, "cannot parse integer from empty string"},
        {".", std::nullopt, "", false, "invalid digit found in string"},
        {"+", std::nullopt, "", false, "invalid digit found in string"},
        {"+.", std::nullopt, "", false, "invalid digit found in string"},
        {"-1", std::nullopt, "", false, "invalid digit found in string"},
        {"1..5", std::nullopt, "", false, "invalid digit found in string"},
        {"1.5.", std::nullopt, "", false, "invalid digit found in string"},
        {"1e3", std::nullopt, "", false, "invalid digit found in string"},
        {"1 ", std::nullopt, "", false, "invalid digit found in string"},
    };
    for (const DecimalRow& row : rows) {
        SCOPED_TRACE(std::string(row.text));
        const auto parsed = parse_decimal(row.text);
        if (row.whole) {
            ASSERT_TRUE(parsed);
            EXPECT_EQ(parsed->whole, *row.whole);
            EXPECT_EQ(parsed->fraction, row.fraction);
            EXPECT_EQ(parsed->has_point, row.has_point);
        } else {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error().message(), row.error);
        }
    }
}

// `error` names the expected kind, which is compared as an error code through make_error_code
// rather than by its message text.
struct I32Row {
    std::string_view text;
    std::optional<std::int32_t> value;
    std::optional<ParseIntErrc> error;
};

// The sign chooses the overflow kind: one past INT32_MAX is PosOverflow and one below INT32_MIN is
// NegOverflow. "-0" is accepted as 0, and a hex prefix is refused as an invalid digit.
TEST(ParseI32, CoversTheWholeRangeAndEveryErrorKind) {
    const I32Row rows[] = {
        {"-2147483648", INT32_MIN, std::nullopt},
        {"2147483647", INT32_MAX, std::nullopt},
        {"+7", 7, std::nullopt},
        {"-0", 0, std::nullopt},
        {"2147483648", std::nullopt, ParseIntErrc::PosOverflow},
        {"-2147483649", std::nullopt, ParseIntErrc::NegOverflow},
        {"", std::nullopt, ParseIntErrc::Empty},
        {"0x1", std::nullopt, ParseIntErrc::InvalidDigit},
        {"1 2", std::nullopt, ParseIntErrc::InvalidDigit},
        {"1.5", std::nullopt, ParseIntErrc::InvalidDigit},
    };
    for (const I32Row& row : rows) {
        SCOPED_TRACE(std::string(row.text));
        const auto parsed = parse_i32(row.text);
        if (row.value) {
            ASSERT_TRUE(parsed);
            EXPECT_EQ(*parsed, *row.value);
        } else {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error().code(), make_error_code(*row.error));
        }
    }
}

// Only whitespace is trimmed. A multibyte character that is not a space, such as the euro sign at
// the end, must survive even though it shares a lead byte range with the Unicode spaces.
TEST(TrimUnicodeWhitespace, TrimsAsciiAndUnicodeSpacesAtBothEnds) {
    EXPECT_EQ(trim_unicode_whitespace(" \t1\r\n"), "1");
    EXPECT_EQ(trim_unicode_whitespace("\xE3\x80\x80"
                                      "2 3"
                                      "\xC2\xA0"),
              "2 3");  // U+3000, U+00A0
    EXPECT_EQ(trim_unicode_whitespace(" \n "), "");
    EXPECT_EQ(trim_unicode_whitespace("x\xE2\x82\xAC"), "x\xE2\x82\xAC");  // a euro sign stays
}

// fixed_decimals rounds to the given number of places and pads with zeros: 0.0006 at 3 places
// rounds up to 0.001, and 1.5 becomes 1.500. shortest_decimal never uses an exponent, so 1e21 and
// 1e-7 are written out in full.
TEST(NumberText, FixedAndShortestForms) {
    EXPECT_EQ(fixed_decimals(0.012, 3), "0.012");
    EXPECT_EQ(fixed_decimals(1.5, 3), "1.500");
    EXPECT_EQ(fixed_decimals(3.2149, 2), "3.21");
    EXPECT_EQ(fixed_decimals(0.0006, 3), "0.001");
    EXPECT_EQ(shortest_decimal(2.0), "2");
    EXPECT_EQ(shortest_decimal(0.5), "0.5");
    EXPECT_EQ(shortest_decimal(0.01234), "0.01234");
    EXPECT_EQ(shortest_decimal(1e21), "1000000000000000000000");
    EXPECT_EQ(shortest_decimal(1e-7), "0.0000001");
}

// Matches do not overlap and are found scanning left to right: in "aaa" the first two letters
// become "b" and the last "a" is left, giving "ba".
TEST(ReplaceAll, ReplacesEveryOccurrenceLeftToRight) {
    EXPECT_EQ(replace_all("a]]>b]]>", "]]>", "X"), "aXbX");
    EXPECT_EQ(replace_all("aaa", "aa", "b"), "ba");
    EXPECT_EQ(replace_all("none", "x", "y"), "none");
}

}  // namespace
}  // namespace harness
