// The mismatch of one command, written in the transcript's own notation.
#include <algorithm>
#include <string>

#include "golden_cli/notation.h"
#include "golden_cli/stream_alignment.h"
#include "golden_cli/transcript_diff.h"

namespace golden_cli {
namespace {

constexpr std::size_t context_lines = 3;
constexpr std::size_t max_stream_lines = 200;
constexpr std::size_t max_line_bytes = 400;

struct DiffLine {
    char marker = ' ';  // ' ' as expected, '-' expected only, '+' printed only
    std::string text;
};

// A long line cut at a character boundary, with how much is left out.
std::string shown(std::string text) {
    if (text.size() <= max_line_bytes) return text;
    std::size_t cut = max_line_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    const std::size_t left_out = text.size() - cut;
    text.resize(cut);
    return text + " [cut: " + std::to_string(left_out) + " more bytes]";
}

// The lines of a stream's diff, from the pieces and the printed lines lined up.
std::vector<DiffLine> diff_lines(char tag, std::span<const ExpectedPiece> pieces, std::string_view actual) {
    std::vector<DiffLine> diff;
    for (const AlignmentStep& step : align_stream(pieces, actual)) {
        switch (step.kind) {
            case StepKind::Keep: diff.push_back({' ', written_piece(tag, pieces[step.piece])}); break;
            case StepKind::Remove: diff.push_back({'-', written_piece(tag, pieces[step.piece])}); break;
            case StepKind::Add:
                diff.push_back(
                    {'+', written_piece(tag, piece_for_output_line(actual.substr(step.from, step.to - step.from)))});
                break;
        }
    }
    // Within each change, what was expected before what was printed, as a unified diff has it.
    for (auto start = diff.begin(); start != diff.end();) {
        if (start->marker == ' ') {
            ++start;
            continue;
        }
        const auto end = std::find_if(start, diff.end(), [](const DiffLine& line) { return line.marker == ' '; });
        std::stable_partition(start, end, [](const DiffLine& line) { return line.marker == '-'; });
        start = end;
    }
    return diff;
}

void append_line(std::string& text, char marker, std::string_view line) {
    if (!text.empty()) text += '\n';
    text += marker;
    text += ' ';
    text += shown(std::string(line));
}

void append_note(std::string& text, std::size_t count, std::string_view before, std::string_view after) {
    text += "\n@@ " + std::to_string(count) + std::string(before) + (count == 1 ? " line" : " lines") +
            std::string(after) + " @@";
}

// Changes with up to three lines as expected around each; the lines in between counted, and the
// stream cut after a bounded number of lines.
void append_hunks(std::string& text, const std::vector<DiffLine>& diff) {
    std::vector<bool> shown_line(diff.size(), false);
    for (std::size_t i = 0; i < diff.size(); ++i) {
        if (diff[i].marker == ' ') continue;
        const std::size_t from = i >= context_lines ? i - context_lines : 0;
        const std::size_t to = std::min(diff.size(), i + context_lines + 1);
        std::fill(shown_line.begin() + static_cast<std::ptrdiff_t>(from),
                  shown_line.begin() + static_cast<std::ptrdiff_t>(to), true);
    }
    std::size_t written = 0;
    std::size_t skipped = 0;
    for (std::size_t i = 0; i < diff.size(); ++i) {
        if (!shown_line[i]) {
            ++skipped;
            continue;
        }
        if (skipped > 0) append_note(text, skipped, "", " as expected");
        skipped = 0;
        if (written == max_stream_lines) {
            append_note(text, diff.size() - i, " more", " not shown");
            return;
        }
        append_line(text, diff[i].marker, diff[i].text);
        ++written;
    }
    if (skipped > 0) append_note(text, skipped, "", " as expected");
}

void append_stream(std::string& text, char tag, std::span<const ExpectedPiece> pieces, std::string_view actual,
                   const FileBytes& files) {
    if (stream_matches(pieces, actual, files)) return;
    if (pieces.empty() || pieces.front().kind != ExpectedKind::File) {
        append_hunks(text, diff_lines(tag, pieces, actual));
        return;
    }
    // A file's bytes against the printed lines, each side written as bless would write it.
    const ExpectedPiece& file = pieces.front();
    const std::optional<std::string> bytes = files ? files(file.text) : std::nullopt;
    std::vector<ExpectedPiece> expected;
    if (bytes) {
        append_line(text, ' ', written_piece(tag, file));
        for (const std::string_view line : output_lines(*bytes)) expected.push_back(piece_for_output_line(line));
    } else {
        append_line(text, '-', written_piece(tag, file) + " (cannot be read)");
    }
    append_hunks(text, diff_lines(tag, expected, actual));
}

}  // namespace

std::string command_diff(const TranscriptCommand& command, const CommandOutcome& actual, const FileBytes& files) {
    std::string text = "$ " + command.text;
    append_stream(text, '>', command.standard_output, actual.standard_output, files);
    append_stream(text, '!', command.standard_error, actual.standard_error, files);
    if (actual.exit_code != command.exit_code) {
        append_line(text, '-', "? " + std::to_string(command.exit_code));
        append_line(text, '+', "? " + std::to_string(actual.exit_code));
    }
    return text;
}

}  // namespace golden_cli
