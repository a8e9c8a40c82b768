/*
 * Turns output bytes into transcript text and back: decode_escapes reads the text of a `\` form
 * and encode_escapes writes it. is_plain_text uses the same UTF-8 and C1 tests to decide whether a
 * line may stand unescaped. Bless cuts an output with output_lines, maps each line to a piece with
 * piece_for_output_line and writes it with written_piece, so that a written line reads back as the
 * bytes it came from.
 */
#include "golden_cli/notation.h"

#include "harness/text.h"

namespace golden_cli {
namespace {

// -1 for any byte that is not a hex digit, which decode_escapes reports as a bad \xHH.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length of the well-formed UTF-8 sequence of two to four bytes that starts at `at`, or 0.
std::size_t multibyte_length(std::string_view bytes, std::size_t at) {
    const auto character = harness::decode_utf8(bytes.substr(at));
    // Callers ask only at bytes from 0x80, where a well-formed character is at least two bytes
    // long; 0 means no well-formed sequence starts there.
    return character && character->length >= 2 ? character->length : 0;
}

// U+0080 to U+009F, the C1 control characters, are 0xC2 0x80 to 0xC2 0x9F in UTF-8.
bool is_c1_control(std::string_view sequence) {
    // A well-formed sequence led by 0xC2 already has a continuation byte from 0x80, so only the
    // upper bound is checked: U+0085 is 0xC2 0x85.
    return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
           static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

bool is_control_byte(unsigned char byte) { return (byte < 0x20 && byte != '\t') || byte == 0x7F; }

}  // namespace

harness::Expected<std::string> decode_escapes(std::string_view escaped) {
    std::string bytes;
    bytes.reserve(escaped.size());
    for (std::size_t at = 0; at < escaped.size(); ++at) {
        if (escaped[at] != '\\') {
            bytes += escaped[at];
            continue;
        }
        // A trailing backslash has nothing to escape; the error offset points at the backslash.
        if (at + 1 == escaped.size()) {
            return harness::Error("expected an escape after \\: \\\\, \\n, \\r, \\t, \\0, \\e or \\xHH")
                .at({.offset = at});
        }
        switch (escaped[at + 1]) {
            case '\\': bytes += '\\'; break;
            case 'n': bytes += '\n'; break;
            case 'r': bytes += '\r'; break;
            case 't': bytes += '\t'; break;
            case '0': bytes += '\0'; break;
            case 'e': bytes += '\x1b'; break;
            case 'x': {
                // Each digit is bounds-checked first, so a truncated \x4 at the end fails instead
                // of reading past the text.
                const int high = at + 2 < escaped.size() ? hex_value(escaped[at + 2]) : -1;
                const int low = at + 3 < escaped.size() ? hex_value(escaped[at + 3]) : -1;
                if (high < 0 || low < 0) return harness::Error("expected two hex digits after \\x").at({.offset = at});
                bytes += static_cast<char>(high * 16 + low);
                // Together with the ++at below and the loop's own step, this passes all four
                // characters: for \x41 at offset 3, the next byte read is at offset 7.
                at += 2;
                break;
            }
            default:
                return harness::Error("unknown escape; expected \\\\, \\n, \\r, \\t, \\0, \\e or \\xHH")
                    .at({.offset = at});
        }
        ++at;
    }
    return bytes;
}

// Not the reports' harness::quoted_bytes() (\u{1b}, \", raw C1) on purpose: a transcript line must
// read back through decode_escapes() as the same bytes and hold no raw control character.
std::string encode_escapes(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte >= 0x80) {
            const std::size_t length = multibyte_length(bytes, at);
            // An ill-formed byte is escaped alone and the scan resumes at the next byte, so a
            // stray 0xFF before 'a' becomes one \xHH escape followed by a.
            if (length == 0 || is_c1_control(bytes.substr(at, length))) {
                // An ill-formed byte on its own; a C1 character as its two bytes.
                const std::size_t count = length == 0 ? 1 : length;
                for (std::size_t i = 0; i < count; ++i)
                    text += harness::hex_escape(static_cast<unsigned char>(bytes[at + i]));
                at += count;
            } else {
                text.append(bytes.substr(at, length));
                at += length;
            }
            continue;
        }
        switch (byte) {
            case '\\': text += "\\\\"; break;
            case '\n': text += "\\n"; break;
            case '\r': text += "\\r"; break;
            case '\t': text += "\\t"; break;
            case '\0': text += "\\0"; break;
            case 0x1B: text += "\\e"; break;
            default:
                if (is_control_byte(byte)) {
                    text += harness::hex_escape(byte);
                } else {
                    text += static_cast<char>(byte);
                }
        }
        ++at;
    }
    return text;
}

bool is_plain_text(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (is_control_byte(byte)) return false;
            ++at;
            continue;
        }
        const std::size_t length = multibyte_length(text, at);
        // Uses encode_escapes' UTF-8 and C1 tests; unlike encode_escapes, tab and backslash pass
        // unchanged, since a `>` line holds them as they are.
        if (length == 0 || is_c1_control(text.substr(at, length))) return false;
        at += length;
    }
    return true;
}

std::vector<std::string_view> output_lines(std::string_view output) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        // Without a final LF, the last line runs to the end of the output: "a\nb" gives "a\n" and
        // "b".
        const std::size_t next = end == std::string_view::npos ? output.size() : end + 1;
        lines.push_back(output.substr(start, next - start));
        start = next;
    }
    return lines;
}

ExpectedPiece piece_for_output_line(std::string_view output_line) {
    // A CR before the LF stays in the text and fails the plain test, so "x\r\n" becomes Bytes; a
    // last line without LF is always Bytes, which keeps the missing line end.
    if (!output_line.empty() && output_line.back() == '\n') {
        const std::string_view text = output_line.substr(0, output_line.size() - 1);
        if (is_plain_text(text)) return {ExpectedKind::Line, std::string(text), 0};
    }
    return {ExpectedKind::Bytes, std::string(output_line), 0};
}

std::string written_piece(char stream, const ExpectedPiece& piece) {
    std::string line(1, stream);
    switch (piece.kind) {
        case ExpectedKind::Line:
            // An empty line is the stream mark alone, ">" rather than "> ".
            if (!piece.text.empty()) line += ' ' + piece.text;
            break;
        case ExpectedKind::Pattern: line += "* " + piece.text; break;
        case ExpectedKind::Regex: line += "~ " + piece.text; break;
        case ExpectedKind::AnyLines: line += "..."; break;
        case ExpectedKind::Bytes: line += "\\ " + encode_escapes(piece.text); break;
        case ExpectedKind::File: line += "@ " + piece.text; break;
    }
    return line;
}

}  // namespace golden_cli
