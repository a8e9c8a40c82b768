// Whether what a command printed is what its expectations describe.
#include <algorithm>
#include <cstring>
#include <optional>

#include "golden_cli/line_pattern.h"
#include "golden_cli/transcript_check.h"

namespace golden_cli {
namespace {

// Where a piece other than AnyLines ends when it starts at `at`, or nothing when it does not match
// there. Line and Pattern pieces end just after the LF that ends their line.
std::optional<std::size_t> piece_end(const ExpectedPiece& piece, const LinePattern* pattern, std::string_view actual,
                                     std::size_t at) {
    const std::string_view rest = actual.substr(at);
    switch (piece.kind) {
        case ExpectedKind::Line:
            if (rest.size() > piece.text.size() && rest.substr(0, piece.text.size()) == piece.text &&
                rest[piece.text.size()] == '\n') {
                return at + piece.text.size() + 1;
            }
            return std::nullopt;
        case ExpectedKind::Pattern: {
            const std::size_t line_end = rest.find('\n');
            if (line_end == std::string_view::npos || pattern == nullptr ||
                !pattern->matches(rest.substr(0, line_end))) {
                return std::nullopt;
            }
            return at + line_end + 1;
        }
        case ExpectedKind::Bytes:
            if (rest.substr(0, piece.text.size()) == piece.text) return at + piece.text.size();
            return std::nullopt;
        case ExpectedKind::AnyLines:
        case ExpectedKind::File: break;
    }
    return std::nullopt;
}

}  // namespace

// The places where the pieces so far can end, in increasing order, one piece at a time. Every
// piece but AnyLines has at most one end for each start, so the set never holds more than one
// place per byte, and the work is about the pieces times the output's length whatever the output.
bool stream_matches(std::span<const ExpectedPiece> expected, std::string_view actual, const FileBytes& files) {
    if (!expected.empty() && expected.front().kind == ExpectedKind::File) {
        const std::optional<std::string> bytes = files ? files(expected.front().text) : std::nullopt;
        return expected.size() == 1 && bytes && *bytes == actual;
    }
    std::vector<std::size_t> places{0};
    std::vector<std::size_t> next;
    for (const ExpectedPiece& piece : expected) {
        next.clear();
        if (piece.kind == ExpectedKind::AnyLines) {
            // Any run of whole lines from the earliest place: every line start after it, and the end.
            const std::size_t from = places.front();
            std::size_t line_start = from;
            auto known = places.begin();
            while (true) {
                while (known != places.end() && *known < line_start) next.push_back(*known++);
                next.push_back(line_start);
                if (known != places.end() && *known == line_start) ++known;
                if (line_start == actual.size()) break;
                const std::size_t line_end = actual.find('\n', line_start);
                line_start = line_end == std::string_view::npos ? actual.size() : line_end + 1;
            }
        } else {
            std::optional<LinePattern> pattern;
            if (piece.kind == ExpectedKind::Pattern) {
                auto parsed = LinePattern::parse(piece.text);
                if (auto* valid = std::get_if<LinePattern>(&parsed)) pattern = std::move(*valid);
            }
            if (piece.kind == ExpectedKind::File) return false;
            for (const std::size_t at : places) {
                const auto end = piece_end(piece, pattern ? &*pattern : nullptr, actual, at);
                if (end && (next.empty() || next.back() != *end)) next.push_back(*end);
            }
        }
        if (next.empty()) return false;
        places.swap(next);
    }
    return places.back() == actual.size();
}

bool command_matches(const TranscriptCommand& command, const CommandOutcome& actual, const FileBytes& files) {
    return actual.exit_code == command.exit_code &&
           stream_matches(command.standard_output, actual.standard_output, files) &&
           stream_matches(command.standard_error, actual.standard_error, files);
}

}  // namespace golden_cli
