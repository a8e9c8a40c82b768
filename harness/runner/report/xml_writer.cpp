/*
 * Writes XML into the caller's string by keeping a stack of open elements. An XmlElement's
 * constructor pushes one, its attribute calls extend the start tag, and its first text or child
 * decides, through end_start_tag, whether the element holds text or elements. The destructor pops
 * it and closes it with "/>" or an end tag. Indentation follows the stack depth, and the asserts
 * check that each call reaches only the innermost element.
 */
#include "runner/report/xml_writer.h"

#include <cassert>

#include "harness/text.h"
#include "runner/report/escape.h"

namespace harness {

void XmlWriter::declaration() {
    assert(open_.empty());
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    end_line();
}

void XmlWriter::open(std::string_view name) {
    // A child first ends its parent's start tag, which marks the parent as holding elements; with
    // an indent this puts the child on a new line.
    if (!open_.empty()) end_start_tag(Content::Elements);
    start_line();
    out_ += '<';
    out_ += name;
    open_.push_back({std::string(name), Content::None, false});
}

void XmlWriter::attribute(std::string_view name, std::string_view value) {
    assert(!open_.empty() && open_.back().content == Content::None);
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    out_ += xml_attribute_escaped(layout_.decode_attribute_values ? utf8_lossy(value) : std::string(value));
    out_ += '"';
}

// Ends the innermost start tag, if it is still open, for the content that follows.
void XmlWriter::end_start_tag(Content content) {
    OpenElement& element = open_.back();
    if (element.content == Content::None) {
        out_ += element.space_before_tag_end ? " >" : ">";
        // Only children move to a new line; text stays right after ">" on the start tag's own
        // line.
        if (content == Content::Elements) end_line();
        element.content = content;
    }
    assert(element.content == content);
}

void XmlWriter::text(std::string_view escaped) {
    end_start_tag(Content::Text);
    out_ += escaped;
}

void XmlWriter::close() {
    // Popped before writing, so start_line indents the end tag at the element's own depth: with
    // indent 2 and one open parent, the end tag gets two spaces, as its start tag did.
    const OpenElement element = std::move(open_.back());
    open_.pop_back();
    switch (element.content) {
        case Content::None: out_ += element.space_before_tag_end ? " />" : "/>"; break;
        case Content::Elements: start_line(); [[fallthrough]];
        case Content::Text:
            out_ += "</";
            out_ += element.name;
            out_ += '>';
            break;
    }
    end_line();
}

void XmlWriter::start_line() { out_.append(layout_.indent * open_.size(), ' '); }

void XmlWriter::end_line() {
    if (layout_.indent != 0) out_ += '\n';
}

// depth_ records how many elements were open before this one, so each later call can assert that
// this element is still the innermost.
XmlElement::XmlElement(XmlWriter& writer, std::string_view name) : writer_(writer), depth_(writer.open_.size()) {
    writer_.open(name);
}

XmlElement::~XmlElement() {
    assert(writer_.open_.size() == depth_ + 1);
    writer_.close();
}

XmlElement& XmlElement::attribute(std::string_view name, std::string_view value) {
    assert(writer_.open_.size() == depth_ + 1);
    writer_.attribute(name, value);
    return *this;
}

XmlElement& XmlElement::attribute(std::string_view name, std::size_t value) {
    return attribute(name, std::to_string(value));
}

XmlElement& XmlElement::space_before_tag_end() {
    assert(writer_.open_.size() == depth_ + 1 && writer_.open_.back().content == XmlWriter::Content::None);
    writer_.open_.back().space_before_tag_end = true;
    return *this;
}

XmlElement& XmlElement::end_start_tag() {
    assert(writer_.open_.size() == depth_ + 1);
    writer_.end_start_tag(XmlWriter::Content::Elements);
    return *this;
}

void XmlElement::text(std::string_view text) {
    assert(writer_.open_.size() == depth_ + 1);
    writer_.text(xml_text_escaped(text));
}

void XmlElement::cdata(std::string_view output) {
    assert(writer_.open_.size() == depth_ + 1);
    writer_.text(cdata_wrapped(output));
}

}  // namespace harness
