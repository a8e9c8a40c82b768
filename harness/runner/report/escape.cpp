/*
 * Filters text down to the characters XML 1.0 allows, then escapes the result for one of three
 * places: an attribute value, element text or a CDATA wrapper. xml_chars_only walks the text with
 * is_xml_char_at and replaces each forbidden character with U+FFFD. The text and CDATA forms first
 * decode the input with utf8_lossy; the attribute form takes the bytes as they are.
 */
#include "runner/report/escape.h"

#include <cstdint>

#include "harness/text.h"

namespace harness {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// XML 1.0 (Char production) allows tab, line feed and carriage return among the C0 controls,
// and excludes U+FFFE and U+FFFF. Surrogates cannot appear in well-formed UTF-8.
bool is_xml_char_at(std::string_view text, std::size_t index, std::size_t& length) {
    const auto byte = static_cast<unsigned char>(text[index]);
    length = 1;
    if (byte < 0x20) return byte == '\t' || byte == '\n' || byte == '\r';
    // The index + 2 bound keeps the three-byte read inside the text, so a sequence cut short at
    // the end is passed through byte by byte.
    if (byte == 0xEF && index + 2 < text.size() && static_cast<unsigned char>(text[index + 1]) == 0xBF) {
        const auto last = static_cast<unsigned char>(text[index + 2]);
        if (last == 0xBE || last == 0xBF) {
            length = 3;
            return false;
        }
    }
    return true;
}

// Replaces the characters that XML 1.0 forbids with U+FFFD.
std::string xml_chars_only(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size();) {
        std::size_t length = 1;
        if (is_xml_char_at(text, index, length)) {
            // Allowed bytes are copied one at a time, so a multi-byte character is copied across
            // several iterations.
            result += text[index];
        } else {
            result += replacement_character;
        }
        // A forbidden U+FFFE or U+FFFF advances three bytes, so the whole character becomes a
        // single U+FFFD.
        index += length;
    }
    return result;
}

}  // namespace

std::string xml_attribute_escaped(std::string_view text) {
    // No decoding happens here, so bytes that are not UTF-8 reach the result unchanged.
    const std::string checked = xml_chars_only(text);
    std::string result;
    result.reserve(checked.size());
    for (const char character : checked) {
        switch (character) {
            case '&': result += "&amp;"; break;
            case '<': result += "&lt;"; break;
            case '>': result += "&gt;"; break;
            case '"': result += "&quot;"; break;
            case '\'': result += "&apos;"; break;
            case '\t': result += "&#x9;"; break;
            case '\n': result += "&#xA;"; break;
            case '\r': result += "&#xD;"; break;
            default: result += character;
        }
    }
    return result;
}

std::string xml_text_escaped(std::string_view text) {
    const std::string checked = xml_chars_only(utf8_lossy(text));
    std::string result;
    result.reserve(checked.size());
    for (const char character : checked) {
        switch (character) {
            case '&': result += "&amp;"; break;
            case '<': result += "&lt;"; break;
            case '>': result += "&gt;"; break;
            case '\r': result += "&#xD;"; break;
            default: result += character;
        }
    }
    return result;
}

std::string cdata_wrapped(std::string_view output) {
    std::string text = xml_chars_only(utf8_lossy(output));
    // Splitting "]]>" keeps "]]" in one section and ">" in the next: "a]]>b" ends up as
    // <![CDATA[a]]]]><![CDATA[>b]]>.
    text = replace_all(text, "]]>", "]]]]><![CDATA[>");
    text = replace_all(text, "<?", "<]]><![CDATA[?");
    // Each line feed closes the section, goes outside it as a character reference and reopens a
    // section: "x\ny" becomes <![CDATA[x]]>&#xA;<![CDATA[y]]>.
    text = replace_all(text, "\n", "]]>&#xA;<![CDATA[");
    // Removes the empty sections between adjacent line feeds: "a\n\nb" becomes
    // <![CDATA[a]]>&#xA;&#xA;<![CDATA[b]]>.
    text = replace_all(text, "<![CDATA[]]>", "");
    return "<![CDATA[" + text + "]]>";
}

}  // namespace harness
