// Small helpers of the golden_cli tests: a transcript read from text that must be one, and the
// files beside it as a map.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "golden_cli/transcript.h"
#include "golden_cli/transcript_match.h"

namespace golden_cli::testing_support {

// The transcript `text` reads as; a failed test when it does not read.
inline Transcript parsed(std::string_view text) {
    auto result = parse_transcript(text);
    if (auto* error = std::get_if<ParseError>(&result)) {
        ADD_FAILURE() << "does not read: " << error->at.line << ":" << error->at.column << ": " << error->message;
        return {};
    }
    return std::get<Transcript>(std::move(result));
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
