// The fenced code blocks of a Markdown file, found by a CommonMark reader, with where their bodies
// lie in the file's bytes: enough to run a block as a transcript, to report its errors at the
// file's own lines and columns, and to rewrite its body alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/expected.h"

namespace golden_cli {

// One body line of a block: where its text starts in the file and how it ends there.
struct BlockLine {
    std::uint32_t line = 0;  // its line in the file, from 1 (CommonMark's lines: LF, CR LF or CR)
    std::size_t begin = 0;   // the byte offset of the line's first byte in the file
    std::size_t prefix = 0;  // the bytes before its text that the reader took away: the container
                             // markers of lists and block quotes and the fence's own indentation
    std::string line_end;    // "\n", "\r\n", "\r", or empty for the file's last line without one
};

struct CodeBlock {
    std::string info;              // the info string as the reader gives it, escapes resolved
    std::uint32_t fence_line = 0;  // the opening fence's line and column (bytes), from 1
    std::uint32_t fence_column = 0;
    // The body as the reader reads it: its lines without their container prefixes, each ended by
    // the line end it has in the file (an LF for a lone CR). Empty for an empty block.
    std::string body;
    std::vector<BlockLine> lines;  // one per body line, in order
    // The bytes of the body lines in the file, prefixes and line ends included: [begin, end). Where
    // a block is empty both are the start of the line after the opening fence.
    std::size_t begin = 0;
    std::size_t end = 0;
    // Whether each body line's text is exactly the file's bytes after its prefix. False when the
    // reader changed a byte: a tab partly taken by a container, which it reads as spaces, or a NUL.
    bool exact = true;
};

// Every fenced code block of the document that has an info string, in order, nested blocks (in
// lists and block quotes) included; indented code blocks and fences without an info string, which
// the reader does not tell apart, are left out. The error, as a sentence, when the reader cannot
// run.
harness::Expected<std::vector<CodeBlock>> find_code_blocks(std::string_view markdown);

// The bytes before the text of each line of the block, which new lines of its body get: the
// container markers of a list or block quote, or the fence's indentation, the same on every line
// that holds text (an empty line may have fewer), or "" for a block at the start of its lines.
// None when they differ, the block is empty inside a container (no line to take them from), or
// the reader did not take the lines byte for byte (a tab taken in part, a lone CR).
std::optional<std::string> line_prefix(std::string_view markdown, const CodeBlock& block);

// `markdown` with the body of its code block number `index` (in find_code_blocks' order) replaced
// by `body`, every other byte as it was; `body` holds whole lines, each with its line end, the
// last one without when the block is the file's end. Each new line gets the block's line_prefix
// (an empty one without its trailing blanks). The problem, as a sentence, when the block
// is not there with `old_body`, has no line_prefix, or the new file would not read back
// with `body` as the block's body and every other block as it was (a line of `body` that closes
// the fence, say).
struct ReplacedBody {
    std::string markdown;
    std::string problem;  // empty on success
};
ReplacedBody replace_block_body(std::string_view markdown, std::size_t index, std::string_view old_body,
                                std::string_view body);

}  // namespace golden_cli
