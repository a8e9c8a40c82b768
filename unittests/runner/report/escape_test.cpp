/*
 * Checks the four text escapers used by the report writers against tables of raw input and the
 * exact bytes expected back: JSON strings, XML attribute values, XML element text and
 * CDATA-wrapped text. Each test walks its table row by row. SCOPED_TRACE labels each row with its
 * input, so a failing row can be identified.
 */
#include "runner/report/escape.h"
#include "harness/text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace harness {
namespace {

// A raw input and the escaper's exact expected result. Rows that must hold a NUL byte build their
// string_view with an explicit length, because a literal alone would stop at the NUL.
struct EscapeRow {
    std::string_view text;
    std::string_view expected;
};

TEST(JsonEscaped, EscapesQuotesBackslashesAndEveryControlByte) {
    constexpr EscapeRow rows[] = {
        {"plain name_1", "plain name_1"},
        {"a\"b", "a\\\"b"},
        {"tests\\golden_live.cpp", "tests\\\\golden_live.cpp"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {std::string_view("\x00", 1), "\\u0000"},
        {"\x01\x0b\x0e\x1a\x1b\x1f", "\\u0001\\u000b\\u000e\\u001a\\u001b\\u001f"},
        {"del\x7f", "del\\u007f"},
        {" ~/", " ~/"},
        {"\xC3\xBC\xE2\x9C\x93 \xF0\x9F\x98\x80", "\xC3\xBC\xE2\x9C\x93 \xF0\x9F\x98\x80"},
        {"", ""},
    };
    for (const EscapeRow& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(json_escaped(row.text), row.expected);
    }
}

TEST(XmlAttributeEscaped, EscapesMarkupAndKeepsTheValueOnOneLine) {
    // Both quote kinds are escaped. Newline, tab and carriage return become character references,
    // so the value stays on one line. Already-escaped text is escaped again: &amp; becomes
    // &amp;amp;. Other control bytes, and the two three-byte sequences in the sixth row, each
    // become one three-byte replacement sequence.
    constexpr EscapeRow rows[] = {
        {"golden_list_empty", "golden_list_empty"},
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
        {"&amp;", "&amp;amp;"},
        {"line one\nline two\ttab\rcr", "line one&#xA;line two&#x9;tab&#xD;cr"},
        {"esc\x1b nul-less \x01", "esc\xEF\xBF\xBD nul-less \xEF\xBF\xBD"},
        {"\xEF\xBF\xBF\xEF\xBF\xBE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC3\xBC\xE2\x9C\x93", "\xC3\xBC\xE2\x9C\x93"},
    };
    for (const EscapeRow& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(xml_attribute_escaped(row.text), row.expected);
    }
}

TEST(XmlTextEscaped, EscapesMarkupKeepsLineBreaksAndReplacesWhatXmlCannotHold) {
    // Quotes, newlines and tabs stay as they are in element text. > is still escaped, so ]]> and
    // <? cannot appear literally. A lone \r becomes &#xD;, so XML line-end normalisation cannot
    // fold it. Each of \xFF and \xC3 becomes its own replacement sequence.
    constexpr EscapeRow rows[] = {
        {"plain text", "plain text"},
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d\"e'f"},
        {"]]> and <?pi", "]]&gt; and &lt;?pi"},
        {"line one\nline two\ttab\r\n", "line one\nline two\ttab&#xD;\n"},
        {"esc\x1b[31m", "esc\xEF\xBF\xBD[31m"},
        {std::string_view("nul\x00", 4), "nul\xEF\xBF\xBD"},
        {"bad \xFF\xC3 bytes", "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes"},
        {"\xEF\xBF\xBE", "\xEF\xBF\xBD"},
        {"\xC3\xBC\xE2\x9C\x93 \xF0\x9F\x98\x80", "\xC3\xBC\xE2\x9C\x93 \xF0\x9F\x98\x80"},
        {"", ""},
    };
    for (const EscapeRow& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(xml_text_escaped(row.text), row.expected);
    }
}

TEST(CdataWrapped, SplitsTerminatorsProcessingStartsAndLineBreaksOutOfTheSections) {
    // A section is closed between ]] and >, and between < and ?, so neither pair is ever read as
    // markup. Each newline is written as &#xA; outside the sections. A fresh section always
    // follows, so "x\n" ends in an empty section and "" gives one empty section. Tab and \r stay
    // inside the sections.
    constexpr EscapeRow rows[] = {
        {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
        {"x\n", "<![CDATA[x]]>&#xA;<![CDATA[]]>"},
        {"\n\n", "<![CDATA[]]>&#xA;&#xA;<![CDATA[]]>"},
        {"a<?b", "<![CDATA[a<]]><![CDATA[?b]]>"},
        {"", "<![CDATA[]]>"},
        {"plain", "<![CDATA[plain]]>"},
        {"]]>\n<?", "<![CDATA[]]]]><![CDATA[>]]>&#xA;<![CDATA[<]]><![CDATA[?]]>"},
        {"bad \xFF byte", "<![CDATA[bad \xEF\xBF\xBD byte]]>"},
        {"\x1b[1mbold\x1b[0m", "<![CDATA[\xEF\xBF\xBD[1mbold\xEF\xBF\xBD[0m]]>"},
        {"tab\tcr\r", "<![CDATA[tab\tcr\r]]>"},
    };
    for (const EscapeRow& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(cdata_wrapped(row.text), row.expected);
    }
}

}  // namespace
}  // namespace harness
