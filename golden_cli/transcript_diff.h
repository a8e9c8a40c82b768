// The mismatch of one command in the transcript's own shape, for a failure message.
#pragma once

#include <string>

#include "golden_cli/transcript.h"
#include "golden_cli/transcript_match.h"

namespace golden_cli {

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
