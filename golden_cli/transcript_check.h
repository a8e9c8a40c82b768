// A transcript against what its commands did: whether each stream matches, the transcript as
// bless rewrites it, and the mismatch in the transcript's own shape.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "golden_cli/transcript.h"

namespace golden_cli {

// What one command did, its outputs already normalised: every occurrence of the case's home, the
// case directory and the program under test replaced by its placeholder, as the transcript writes them.
struct CommandOutcome {
    std::string standard_output;
    std::string standard_error;
    std::int32_t exit_code = 0;
};

// The bytes of a file beside the transcript that a File piece names; none when it cannot be read.
using FileBytes = std::function<std::optional<std::string>(std::string_view relative_path)>;

// Whether `actual` is exactly what `expected` describes: the pieces, in order, match consecutive
// parts of it that together are all of it, each piece at its place by the one rule of
// PieceMatcher (piece_match.h): a Line matches its text and an LF; a Pattern or a Regex the rest of
// a line that fits it and its LF; Bytes exactly its bytes; AnyLines the bytes up to any later line
// start or the end (so zero or more whole lines, the stream's last one with or without an LF); a
// File (alone in its stream) exactly the file's bytes, and nothing when the file cannot be read. No
// pieces match an empty stream only. The work is bounded by about the pieces times the length of
// `actual`, whatever it holds.
bool stream_matches(std::span<const ExpectedPiece> expected, std::string_view actual, const FileBytes& files);

// Whether a command's outputs and exit code match its expectations.
bool command_matches(const TranscriptCommand& command, const CommandOutcome& actual, const FileBytes& files);

// The transcript with each command's expectations rewritten from `actual` (one outcome per
// command, in order; commands past its end stay as written). Comments, empty lines, marks, command
// lines and input lines stay as written, and so does every stream that still matches. A stream that
// does not is lined up with the printed lines (align_stream in stream_alignment.h): each piece that
// still matches its part stays as written, the others go, and each printed line no piece covers is
// written `> text` when it is plain text (is_plain_text in notation.h) ending with LF, and as
// `>\ escaped` otherwise (a line with a CR, other control characters or bytes that are not UTF-8,
// or the last line without LF). A comment inside a block moves with the line after it. An exit
// code line is kept as written when the code is the same, rewritten `? N` when it changed, removed
// when it became 0, and added after the expectations when a code other than 0 had none. A File
// stream's line stays; its file is listed in `files` (path as written, new bytes) for the caller to
// write. Lines are joined by the transcript's first line end, the last one with a line end only
// when the transcript's had one.
struct BlessedTranscript {
    std::string text;
    std::vector<std::pair<std::string, std::string>> files;
};
BlessedTranscript bless_transcript(const Transcript& transcript, std::span<const CommandOutcome> actual,
                                   const FileBytes& files);

// A mismatch of one command as the failure message shows it, in the transcript's own notation:
//
//     $ sort -n
//       > 9
//     - > 10
//     + > 11
//     @@ 4 lines as expected @@
//     - !* usage: *
//     + ! sort: unknown option
//     - ? 0
//     + ? 2
//
// First the command line as written. Then, for standard output and then standard error when it
// does not match, the pieces lined up with the printed lines as bless lines them up: "  " before a
// piece that matches, "- " before one that does not, "+ " before a printed line that no piece
// covers, written as bless would write it. Expected lines come before printed ones within each
// change. Up to three matching pieces stand around each change (an AnyLines piece is one, however
// many lines it covers); longer runs are counted in a "@@ N lines as expected @@" line, and after
// 200 lines of one stream the rest is counted in "@@ N more lines not shown @@". A line longer than
// 400 bytes is cut and says how many bytes are left out. A File stream first shows its `>@ path`
// line and then the file's lines against the printed ones, or "- >@ path (cannot be read)". Last,
// when the exit codes differ, "- ? expected" and "+ ? actual" (0 written out). Lines are joined by
// LF, with none after the last; meant for a command that does not match.
std::string command_diff(const TranscriptCommand& command, const CommandOutcome& actual, const FileBytes& files);

}  // namespace golden_cli
