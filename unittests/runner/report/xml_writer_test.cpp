// The scoped XML writer: nesting, the two layouts, and which escaping rule each kind of value gets.
#include "runner/report/xml_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace harness {
namespace {

// One case of the writer, built twice. one_line is the expected text at indent 0, and indented is
// the expected text at indent 2, where each element sits on its own line and a line break follows
// it.
struct XmlRow {
    std::string_view what;
    void (*build)(XmlWriter& xml);
    std::string_view one_line;  // indent 0
    std::string_view indented;  // indent 2
};

// Elements are scopes: an XmlElement writes its end when it is destroyed. So a temporary such as
// XmlElement(xml, "b") closes at the end of its own statement and leaves no room for children.
constexpr XmlRow xml_rows[] = {
    {"an element without content closes itself", [](XmlWriter& xml) { XmlElement a(xml, "a"); }, "<a/>", "<a/>\n"},
    {"the declaration comes first",
     [](XmlWriter& xml) {
         xml.declaration();
         XmlElement a(xml, "a");
     },
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>\n"},
    {"attributes in the order given, numbers in decimal",
     [](XmlWriter& xml) { XmlElement(xml, "a").attribute("x", "1").attribute("n", std::size_t{42}); },
     "<a x=\"1\" n=\"42\"/>", "<a x=\"1\" n=\"42\"/>\n"},
    {"children nest as their scopes do",
     [](XmlWriter& xml) {
         // a stays open until the lambda returns and b closes at once as a childless child of a. c
         // stays open, so the temporary d nests inside c.
         XmlElement a(xml, "a");
         XmlElement(xml, "b");
         XmlElement c(xml, "c");
         c.attribute("x", "1");
         XmlElement(xml, "d").text("t");
     },
     "<a><b/><c x=\"1\"><d>t</d></c></a>", "<a>\n  <b/>\n  <c x=\"1\">\n    <d>t</d>\n  </c>\n</a>\n"},
    {"empty text still makes an end tag", [](XmlWriter& xml) { XmlElement(xml, "a").text(""); }, "<a></a>",
     "<a></a>\n"},
    {"an ended start tag makes an end tag without children",
     [](XmlWriter& xml) {
         XmlElement a(xml, "a");
         // Ending the start tag writes the ">", so b can no longer close itself and gets a
         // separate end tag. In the indented layout that end tag goes on its own line.
         XmlElement(xml, "b").end_start_tag();
     },
     "<a><b></b></a>", "<a>\n  <b>\n  </b>\n</a>\n"},
    {"a space before the tag's end, with and without content",
     [](XmlWriter& xml) {
         XmlElement a(xml, "a");
         // The space goes before ">" on a start tag with content, and before "/>" on a tag that
         // closes itself.
         a.attribute("x", "1").space_before_tag_end();
         XmlElement(xml, "b").space_before_tag_end();
     },
     "<a x=\"1\" ><b /></a>", "<a x=\"1\" >\n  <b />\n</a>\n"},
    {"attribute values escape markup, quotes and white space",
     [](XmlWriter& xml) { XmlElement(xml, "a").attribute("v", "<&>\"'\t\n\r"); },
     "<a v=\"&lt;&amp;&gt;&quot;&apos;&#x9;&#xA;&#xD;\"/>", "<a v=\"&lt;&amp;&gt;&quot;&apos;&#x9;&#xA;&#xD;\"/>\n"},
    {"text escapes markup and carriage returns and keeps tabs and line breaks",
     [](XmlWriter& xml) { XmlElement(xml, "a").text("<&>\"'\t\n\r"); }, "<a>&lt;&amp;&gt;\"'\t\n&#xD;</a>",
     "<a>&lt;&amp;&gt;\"'\t\n&#xD;</a>\n"},
    {"captured output becomes CDATA sections without line breaks",
     [](XmlWriter& xml) { XmlElement(xml, "a").cdata("x<y\n"); }, "<a><![CDATA[x<y]]>&#xA;<![CDATA[]]></a>",
     "<a><![CDATA[x<y]]>&#xA;<![CDATA[]]></a>\n"},
    {"characters XML does not allow become U+FFFD everywhere, and so does ill-formed text",
     [](XmlWriter& xml) {
         // The attribute holds a control character that XML does not allow. The text holds another
         // one and a byte that is not valid UTF-8. All three are replaced even though this layout
         // does not ask for decoding.
         XmlElement a(xml, "a");
         a.attribute("v", "\x01");
         a.text("\x02 \xFF");
     },
     "<a v=\"\xEF\xBF\xBD\">\xEF\xBF\xBD \xEF\xBF\xBD</a>", "<a v=\"\xEF\xBF\xBD\">\xEF\xBF\xBD \xEF\xBF\xBD</a>\n"},
};

TEST(XmlWriter, WritesEachRowInBothLayouts) {
    for (const XmlRow& row : xml_rows) {
        SCOPED_TRACE(row.what);
        std::string one_line;
        {
            // The layout is {indent, decode}. The inner block ends the writer's life before its
            // string is compared.
            XmlWriter xml(one_line, {0, false});
            row.build(xml);
        }
        EXPECT_EQ(one_line, row.one_line);
        std::string indented;
        {
            XmlWriter xml(indented, {2, false});
            row.build(xml);
        }
        EXPECT_EQ(indented, row.indented);
    }
}

// Decoding applies to attribute values only. With it on, the valid "café" stays and the lone \xFF
// becomes U+FFFD. With it off, that byte passes through, unlike the disallowed control character
// in the row above.
TEST(XmlWriter, DecodesAttributeValuesOnlyWhenTheLayoutAsksForIt) {
    for (const bool decode : {false, true}) {
        std::string text;
        {
            XmlWriter xml(text, {0, decode});
            XmlElement(xml, "a").attribute("v", "caf\xC3\xA9 \xFF");
        }
        EXPECT_EQ(text, decode ? "<a v=\"caf\xC3\xA9 \xEF\xBF\xBD\"/>" : "<a v=\"caf\xC3\xA9 \xFF\"/>");
    }
}

// What the JUnit report relies on to hand its document over in pieces: the text can be taken
// between two calls, and the writer goes on where it was.
TEST(XmlWriter, TheTextCanBeTakenInPieces) {
    std::string piece;
    std::vector<std::string> pieces;
    // take copies the string out and then clears it. The writer keeps the same string and goes on
    // appending to it.
    const auto take = [&] {
        pieces.push_back(piece);
        piece.clear();
    };
    XmlWriter xml(piece, {0, false});
    {
        XmlElement root(xml, "root");
        // Ending the start tag at once puts "<root>" whole in the first piece, and its end tag,
        // written when root goes out of scope, lands in the third.
        root.end_start_tag();
        take();
        XmlElement(xml, "a");
        take();
    }
    take();
    EXPECT_EQ(pieces, (std::vector<std::string>{"<root>", "<a/>", "</root>"}));
}

}  // namespace
}  // namespace harness
