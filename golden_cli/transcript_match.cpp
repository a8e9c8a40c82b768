// Whether what a command printed is what its expectations describe.
#include <optional>

#include "golden_cli/piece_match.h"
#include "golden_cli/transcript_match.h"

namespace golden_cli {

// A File piece at the front decides alone: the stream matches only if it is the only piece,
// `files` is set and yields bytes, and those bytes equal `actual` byte for byte.
bool stream_matches(std::span<const ExpectedPiece> expected, std::string_view actual, const FileBytes& files) {
    if (!expected.empty() && expected.front().kind == ExpectedKind::File) {
        const std::optional<std::string> bytes = files ? files(expected.front().text) : std::nullopt;
        return expected.size() == 1 && bytes && *bytes == actual;
    }
    return PieceMatcher(expected).matches(0, expected.size(), actual, 0, actual.size());
}

bool command_matches(const TranscriptCommand& command, const CommandOutcome& actual, const FileBytes& files) {
    // The exit code is compared first, so a differing code returns false without matching either
    // stream.
    return actual.exit_code == command.exit_code &&
           stream_matches(command.standard_output, actual.standard_output, files) &&
           stream_matches(command.standard_error, actual.standard_error, files);
}

}  // namespace golden_cli
