// A transcript as bless rewrites it from what its commands did.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "golden_cli/transcript.h"
#include "golden_cli/transcript_match.h"

namespace golden_cli {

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

}  // namespace golden_cli
