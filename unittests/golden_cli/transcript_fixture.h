// Small helpers of the golden_cli tests: a transcript read from text that must be one, and the
// files beside it as a map.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "golden_cli/transcript.h"
#include "golden_cli/transcript_match.h"

namespace golden_cli::testing_support {

// The transcript `text` reads as; a failed test when it does not read.
inline Transcript parsed(std::string_view text) {
    auto result = parse_transcript(text);
    if (!result) {
        const TextPosition at = position_of(result.error());
        ADD_FAILURE() << "does not read: " << at.line << ":" << at.column << ": " << result.error().message();
        return {};
    }
    return std::move(result).value();
}

// The expected standard output of the only command of "$ run\n" followed by `lines`.
inline std::vector<ExpectedPiece> output_pieces(std::string_view lines) {
    Transcript transcript = parsed("$ run\n" + std::string(lines));
    if (transcript.commands.size() != 1) return {};
    return transcript.commands.front().standard_output;
}

inline FileBytes files_of(const std::map<std::string, std::string>& files) {
    return [files](std::string_view path) -> std::optional<std::string> {
        const auto found = files.find(std::string(path));
        if (found == files.end()) return std::nullopt;
        return found->second;
    };
}

}  // namespace golden_cli::testing_support
