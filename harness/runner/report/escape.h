// Escaping for the JUnit reports: XML attribute values, element text and the CDATA wrapping of
// captured output.
// (JSON string contents are escaped by json_escaped in text.h.) Each rule lives here once.
#pragma once

#include <string>
#include <string_view>

namespace harness {

// An XML attribute value (without the quotes): & < > " ' as entities, tab, line feed and carriage
// return as character references (so a value keeps its white space and the document stays on
// one line), and characters that XML 1.0 does not allow at all as U+FFFD. Expects UTF-8.
std::string xml_attribute_escaped(std::string_view text);

// XML character data (the text of an element): decoded as UTF-8 with U+FFFD for ill-formed
// sequences and for characters XML 1.0 does not allow, then & < > as entities and carriage return
// as a character reference (a parser reads a literal one as a line feed); tab and line feed stay.
std::string xml_text_escaped(std::string_view text);

// Captured output as CDATA sections that hold no line break: decoded as UTF-8 with U+FFFD for
// ill-formed sequences (and for characters XML 1.0 does not allow), then "]]>", "<?" and line
// breaks are split out of the sections, empty sections are removed, and the whole is enclosed
// in "<![CDATA[" ... "]]>".
std::string cdata_wrapped(std::string_view output);

}  // namespace harness
