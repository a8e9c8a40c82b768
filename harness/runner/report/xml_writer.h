// XML written into a string by scope objects: an element is opened when its XmlElement is made
// and closed when the scope ends; attribute values and text are escaped here, by the rules of
// escape.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

struct XmlLayout {
    // Spaces per level of nesting. 0 writes the document on one line with nothing between the
    // tags. Otherwise every element starts on a line of its own, and an element that holds text
    // keeps the text and its end tag on the line of its start tag.
    std::size_t indent = 0;
    // Whether attribute values are decoded as UTF-8 first, with U+FFFD for ill-formed sequences.
    // Without it, bytes that are not UTF-8 reach the document as they are.
    bool decode_attribute_values = false;
};

class XmlElement;

// Appends to a string that the caller owns and may take the text from (and clear) at any time
// between two calls.
class XmlWriter {
public:
    // out outlives the writer.
    XmlWriter(std::string& out, XmlLayout layout) : out_(out), layout_(layout) {}
    XmlWriter(const XmlWriter&) = delete;
    XmlWriter& operator=(const XmlWriter&) = delete;

    // <?xml version="1.0" encoding="UTF-8"?>, before the first element.
    void declaration();

private:
    friend class XmlElement;

    enum class Content { None, Elements, Text };
    struct OpenElement {
        std::string name;
        Content content = Content::None;
        bool space_before_tag_end = false;
    };

    void open(std::string_view name);
    void attribute(std::string_view name, std::string_view value);
    void end_start_tag(Content content);
    void text(std::string_view escaped);
    void close();
    void start_line();
    void end_line();

    std::string& out_;
    XmlLayout layout_;
    std::vector<OpenElement> open_;  // the innermost last
};

// One element. Elements nest as their scopes do: only the innermost open element takes attributes,
// text or children. Names are written as given (the writers' own words).
class XmlElement {
public:
    // Writes the start of the start tag, inside the innermost open element.
    XmlElement(XmlWriter& writer, std::string_view name);
    // Writes "/>" when nothing was written inside, else the end tag.
    ~XmlElement();
    XmlElement(const XmlElement&) = delete;
    XmlElement& operator=(const XmlElement&) = delete;

    // Before any text or child. The value is escaped by xml_attribute_escaped.
    XmlElement& attribute(std::string_view name, std::string_view value);
    XmlElement& attribute(std::string_view name, std::size_t value);
    // The start tag ends with " >" or " />" rather than ">" or "/>": two elements of the
    // --format junit report carry that space as part of its fixed output.
    XmlElement& space_before_tag_end();
    // Ends the start tag as a child element would: the element then ends with an end tag, on a
    // line of its own when indented, even when no child follows.
    XmlElement& end_start_tag();
    // Character data, escaped by xml_text_escaped; an element holds either text or children.
    void text(std::string_view text);
    // Captured output as CDATA sections (cdata_wrapped), which hold no line break.
    void cdata(std::string_view output);

private:
    XmlWriter& writer_;
    std::size_t depth_;  // how many elements were open around this one
};

}  // namespace harness
