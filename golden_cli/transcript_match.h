// Whether what a transcript's commands did is what it expects: the one rule that the check, bless
// (transcript_bless.h) and the diff (transcript_diff.h) share.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

}  // namespace golden_cli
