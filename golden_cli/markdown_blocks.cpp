// The reader is cmark, the CommonMark reference implementation: it gives each block's source
// position (the opening fence's line and column) and its body with the container prefixes taken
// away. Where each body line's text lies is then found, and checked, in the file's own lines.
#include "golden_cli/markdown_blocks.h"

#include <cmark.h>

#include <algorithm>
#include <memory>
#include <span>

namespace golden_cli {
namespace {

// A line of the file as CommonMark splits them: at LF, CR LF or a lone CR.
struct RawLine {
    // Byte offset of the line's first byte in the file; text excludes the line end, which is empty
    // only on a final unterminated line.
    std::size_t begin = 0;
    std::string_view text;
    std::string_view line_end;
};

// "a\r\nb\rc" gives "a" (CR LF), "b" (CR), "c" (none); empty input gives no lines, and a final
// line end adds no empty line after it.
std::vector<RawLine> split_raw_lines(std::string_view bytes) {
    std::vector<RawLine> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back({start, bytes.substr(start), {}});
            break;
        }
        // A CR directly followed by LF is one two-byte line end; a lone CR or LF is one byte.
        const std::size_t end_size = bytes.substr(end, 2) == "\r\n" ? 2 : 1;
        lines.push_back({start, bytes.substr(start, end - start), bytes.substr(end, end_size)});
        start = end + end_size;
    }
    return lines;
}

// Lets unique_ptr free the cmark tree and iterator on every return path of find_code_blocks.
struct NodeDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct IteratorDeleter {
    void operator()(cmark_iter* iterator) const { cmark_iter_free(iterator); }
};

CodeBlock read_block(cmark_node* node, std::span<const RawLine> raw, std::size_t file_size) {
    CodeBlock block;
    const char* info = cmark_node_get_fence_info(node);
    block.info = info != nullptr ? info : "";
    // cmark counts lines from 1, so this 1-based fence line, used as a 0-based index, is the first
    // body line.
    block.fence_line = static_cast<std::uint32_t>(cmark_node_get_start_line(node));
    block.fence_column = static_cast<std::uint32_t>(cmark_node_get_start_column(node));
    // An opening fence on the file's last line has no body line, so the block begins at the file's
    // end; end starts equal to begin so an empty body replaces nothing.
    block.begin = block.fence_line < raw.size() ? raw[block.fence_line].begin : file_size;
    block.end = block.begin;
    const char* literal_text = cmark_node_get_literal(node);
    const std::string_view literal = literal_text != nullptr ? literal_text : "";
    // The body lines follow the opening fence one for one: a fenced block never skips a line.
    std::size_t index = block.fence_line;  // the first body line's, from 0
    for (std::size_t start = 0; start < literal.size(); ++index) {
        std::size_t end = literal.find('\n', start);
        if (end == std::string_view::npos) end = literal.size();
        const std::string_view text = literal.substr(start, end - start);
        start = end + 1;
        // More body lines than file lines: the text still goes into body, but the block is marked
        // not exact.
        if (index >= raw.size()) {
            block.exact = false;
            block.body += std::string(text) + "\n";
            continue;
        }
        const RawLine& line = raw[index];
        BlockLine body_line;
        body_line.line = static_cast<std::uint32_t>(index + 1);
        body_line.begin = line.begin;
        // cmark's text has the container prefix removed, so the prefix is what precedes it: ">
        // foo" with text "foo" gives prefix 2. A line not ending in the text, as when a tab is
        // taken in part, makes the block not exact.
        if (line.text.ends_with(text)) {
            body_line.prefix = line.text.size() - text.size();
        } else {
            block.exact = false;
        }
        body_line.line_end = std::string(line.line_end);
        block.body += text;
        // The body keeps the file's CR LF but turns a lone CR into LF.
        block.body += line.line_end == "\r" ? std::string_view("\n") : line.line_end;
        // After the last body line, end is just past that line's end, so the closing fence lies
        // outside [begin, end).
        block.end = line.begin + line.text.size() + line.line_end.size();
        block.lines.push_back(std::move(body_line));
    }
    return block;
}

}  // namespace

harness::Expected<std::vector<CodeBlock>> find_code_blocks(std::string_view markdown) {
    const std::unique_ptr<cmark_node, NodeDeleter> document(
        cmark_parse_document(markdown.data(), markdown.size(), CMARK_OPT_DEFAULT));
    if (!document) return harness::Error("the CommonMark reader could not read the file");
    const std::unique_ptr<cmark_iter, IteratorDeleter> iterator(cmark_iter_new(document.get()));
    if (!iterator) return harness::Error("the CommonMark reader could not walk the file");
    // Split from the same bytes cmark read, so its line numbers index these lines.
    const std::vector<RawLine> raw = split_raw_lines(markdown);
    std::vector<CodeBlock> blocks;
    for (cmark_event_type event = cmark_iter_next(iterator.get()); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iterator.get())) {
        cmark_node* node = cmark_iter_get_node(iterator.get());
        if (event != CMARK_EVENT_ENTER || cmark_node_get_type(node) != CMARK_NODE_CODE_BLOCK) continue;
        const char* info = cmark_node_get_fence_info(node);
        // Code blocks without an info string, indented ones included, are skipped, so an index
        // into the result counts only fenced blocks with info.
        if (info == nullptr || *info == '\0') continue;
        blocks.push_back(read_block(node, raw, markdown.size()));
    }
    return blocks;
}

// The prefix must be byte-identical on every non-blank body line; a lone CR line end or an inexact
// block yields none.
std::optional<std::string> line_prefix(std::string_view markdown, const CodeBlock& block) {
    if (!block.exact) return std::nullopt;
    std::optional<std::string_view> prefix;
    for (const BlockLine& line : block.lines) {
        if (line.line_end == "\r") return std::nullopt;
        const std::string_view bytes = markdown.substr(line.begin, line.prefix);
        const std::size_t text_end = markdown.find_first_of("\r\n", line.begin);
        // Blank means nothing follows the prefix before the line end or the file's end.
        const bool blank =
            (text_end == std::string_view::npos ? markdown.size() : text_end) == line.begin + line.prefix;
        if (blank) continue;
        if (prefix && *prefix != bytes) return std::nullopt;
        prefix = bytes;
    }
    // No line with text to take it from: a block at the start of its lines needs none.
    if (!prefix) {
        // With only blank or no body lines, "" is returned only for a fence at column 1 with no
        // prefix on any line; a block inside a list or quote is left undecided.
        const bool at_start =
            block.fence_column == 1 &&
            std::all_of(block.lines.begin(), block.lines.end(), [](const BlockLine& line) { return line.prefix == 0; });
        return at_start ? std::optional<std::string>("") : std::nullopt;
    }
    return std::string(*prefix);
}

ReplacedBody replace_block_body(std::string_view markdown, std::size_t index, std::string_view old_body,
                                std::string_view body) {
    auto found = find_code_blocks(markdown);
    if (!found) return {{}, found.error().message()};
    const std::vector<CodeBlock>& blocks = *found;
    // Re-reads the current text: if the block at index is gone or its body differs from old_body,
    // nothing is written.
    if (index >= blocks.size() || blocks[index].body != old_body) {
        return {{}, "the file changed since it was read: the block is no longer there as it was"};
    }
    const CodeBlock& block = blocks[index];
    const std::optional<std::string> prefix = line_prefix(markdown, block);
    if (!prefix) {
        return {{},
                "its lines do not share one prefix of a list, block quote or indentation (or it has none yet, "
                "or a tab that the container takes in part): write its new lines by hand"};
    }
    // Appending to an unterminated fence line would join the body to it: "```sh" plus "x\n" would
    // read "```shx".
    if (!body.empty() && block.lines.empty() && block.begin == markdown.size() && !markdown.ends_with('\n') &&
        !markdown.ends_with('\r')) {
        return {{}, "its opening fence is the file's last line, without a line end"};
    }
    // Bytes before the first body line stay; [begin, end) is replaced and the rest from end on is
    // kept.
    std::string written(markdown.substr(0, block.begin));
    // Each new line behind the prefix; an empty line behind the prefix without its trailing blanks
    // (`>` for `> `), as an editor leaves it.
    std::string_view blank_prefix = *prefix;
    while (!blank_prefix.empty() && (blank_prefix.back() == ' ' || blank_prefix.back() == '\t')) {
        blank_prefix.remove_suffix(1);
    }
    for (std::size_t start = 0; start < body.size();) {
        std::size_t end = body.find('\n', start);
        // Each line keeps its own '\n'; a last line without one is written as it is.
        end = end == std::string_view::npos ? body.size() : end + 1;
        const std::string_view line = body.substr(start, end - start);
        const bool blank = line == "\n" || line == "\r\n";
        written += blank ? blank_prefix : std::string_view(*prefix);
        written += line;
        start = end;
    }
    written += markdown.substr(block.end);

    // The result is parsed again: same block count, same info strings, the changed block's body
    // equal to body and every other body unchanged, else nothing is returned.
    auto again = find_code_blocks(written);
    const std::vector<CodeBlock>* after = again ? &*again : nullptr;
    bool same = after != nullptr && after->size() == blocks.size();
    for (std::size_t i = 0; same && i < blocks.size(); ++i) {
        same = (*after)[i].info == blocks[i].info && (*after)[i].body == (i == index ? body : blocks[i].body);
    }
    if (!same) {
        return {{},
                "its new lines would not read back as the block's body with the other blocks as they were (a "
                "line that closes the fence?)"};
    }
    return {std::move(written), {}};
}

}  // namespace golden_cli
