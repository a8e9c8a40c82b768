// How a transcript writes bytes: the escapes of its `\` forms, and the line that bless and the diff
// write for each line of an output. Reading and writing share this file so that every written line
// reads back as the same bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "golden_cli/transcript.h"
#include "harness/expected.h"

namespace golden_cli {

// The bytes of the text of a `\` form: `\\`, `\n`, `\r`, `\t`, `\0`, `\e` (ESC) and `\xHH` (two hex
// digits, either case) stand for one byte each; every other byte stands for itself. An error's
// place is the byte offset of the wrong escape (line 0); its message says what was expected.
harness::Expected<std::string> decode_escapes(std::string_view escaped);

// The text of a `\` form for any bytes: the named escapes above, `\xHH` (lowercase) for the other
// control characters (C0, DEL and the C1 range of UTF-8) and for every byte of an ill-formed UTF-8
// sequence; everything else (printable UTF-8, space) as it is. decode_escapes() gives the bytes back.
std::string encode_escapes(std::string_view bytes);

// Whether `text` can stand in a `>` line as it is: valid UTF-8 without control characters other
// than tab (no C0 but tab, no DEL, no C1).
bool is_plain_text(std::string_view text);

// The lines of an output, each with its LF; the last one without when the output does not end with
// LF. An empty output has none. The views point into `output`.
std::vector<std::string_view> output_lines(std::string_view output);

// The piece bless writes for one line of an output (as output_lines() cuts them): a Line for plain
// text ending with LF, otherwise Bytes of the whole line, its line end included. `line` is left 0.
ExpectedPiece piece_for_output_line(std::string_view output_line);

// The transcript line of a piece of the stream marked `stream` ('>' or '!'): `> text`, `>` for an
// empty line, `>* pattern`, `>~ regex`, `>...`, `>\ escaped` (escapes as encode_escapes() writes them) or
// `>@ path`.
std::string written_piece(char stream, const ExpectedPiece& piece);

}  // namespace golden_cli
