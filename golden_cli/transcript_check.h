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

// Whether `actual` is exactly what `expected` describes.
bool stream_matches(std::span<const ExpectedPiece> expected, std::string_view actual, const FileBytes& files);

// Whether a command's outputs and exit code match its expectations.
bool command_matches(const TranscriptCommand& command, const CommandOutcome& actual, const FileBytes& files);

// The transcript with each command's expectations rewritten from `actual` (one outcome per
// command, in order): comments, marks, commands and input kept as written, and every pattern or
// any-lines piece that still matches kept too; `files` are the files beside it that File pieces
// name and that must be rewritten, with their new bytes.
struct BlessedTranscript {
    std::string text;
    std::vector<std::pair<std::string, std::string>> files;
};
BlessedTranscript bless_transcript(const Transcript& transcript, std::span<const CommandOutcome> actual,
                                   const FileBytes& files);

// A mismatch of one command as the failure message shows it: the command line, then the expected
// and actual lines of each stream that differs and the exit codes when they differ, each written
// as the transcript would write it.
std::string command_diff(const TranscriptCommand& command, const CommandOutcome& actual, const FileBytes& files);

}  // namespace golden_cli
