// A transcript rewritten from what its commands did: everything but the expectations stays as
// written, and each stream that no longer matches is rebuilt around the pieces that still do.
#include <string>

#include "golden_cli/notation.h"
#include "golden_cli/stream_alignment.h"
#include "golden_cli/transcript_bless.h"

namespace golden_cli {
namespace {

// The lines of one command's block, sorted by what they belong to. A comment or an empty line inside
// the block belongs to the line after it, and goes where that line goes.
struct BlockLines {
    std::vector<std::uint32_t> head;  // the command line, its input lines and the comments among them
    std::vector<std::vector<std::uint32_t>> before_output;  // the comments before each `>` piece
    std::vector<std::vector<std::uint32_t>> before_error;   // the comments before each `!` piece
    std::vector<std::uint32_t> before_exit_code;
};

BlockLines sort_block(const Transcript& transcript, const TranscriptCommand& command) {
    BlockLines block;
    std::vector<std::uint32_t> pending;
    for (std::uint32_t number = command.first_line; number <= command.last_line; ++number) {
        const std::string& line = transcript.lines[number - 1];
        const char tag = line.empty() ? '#' : line.front();
        // A shell command's heredoc lines belong to its command line.
        if (number == command.first_line || number <= command.script_last_line || tag == '<') {
            block.head.insert(block.head.end(), pending.begin(), pending.end());
            block.head.push_back(number);
        } else if (tag == '#') {
            pending.push_back(number);
            continue;
        } else if (tag == '>') {
            block.before_output.push_back(pending);
        } else if (tag == '!') {
            block.before_error.push_back(pending);
        } else if (tag == '?') {
            block.before_exit_code = pending;
        }
        pending.clear();
    }
    return block;
}

class Blesser {
public:
    Blesser(const Transcript& transcript, const FileBytes& files, BlessedTranscript& blessed)
        : transcript_(transcript), files_(files), blessed_(blessed) {}

    void copy_line(std::uint32_t number) { lines_.push_back(transcript_.lines[number - 1]); }

    void rebuild(const TranscriptCommand& command, const CommandOutcome& actual) {
        const BlockLines block = sort_block(transcript_, command);
        for (const std::uint32_t number : block.head) copy_line(number);
        rebuild_stream('>', command.standard_output, block.before_output, actual.standard_output);
        rebuild_stream('!', command.standard_error, block.before_error, actual.standard_error);
        for (const std::uint32_t number : block.before_exit_code) copy_line(number);
        if (command.exit_code_line != 0 && actual.exit_code == command.exit_code) {
            copy_line(command.exit_code_line);
        } else if (actual.exit_code != 0) {
            lines_.push_back("? " + std::to_string(actual.exit_code));
        }
    }

    std::string text() const {
        std::string joined;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const std::string& line = lines_[i];
            const bool line_end = i + 1 < lines_.size() || transcript_.ends_with_line_end;
            joined += line;
            // A line that ends with a CR of its own (kept as written) needs one more CR after it,
            // which reading takes as part of the line end: a bare LF would take its own CR instead.
            if (!line.empty() && line.back() == '\r') {
                joined += line_end ? "\r\n" : "\r";
            } else if (line_end) {
                joined += transcript_.line_end;
            }
        }
        return joined;
    }

private:
    void rebuild_stream(char tag, const std::vector<ExpectedPiece>& pieces,
                        const std::vector<std::vector<std::uint32_t>>& comments, const std::string& actual) {
        const auto keep = [&](std::size_t piece) {
            for (const std::uint32_t number : comments[piece]) copy_line(number);
            lines_.push_back(as_written(tag, pieces[piece]));
        };
        if (stream_matches(pieces, actual, files_)) {
            for (std::size_t piece = 0; piece < pieces.size(); ++piece) keep(piece);
            return;
        }
        if (!pieces.empty() && pieces.front().kind == ExpectedKind::File) {
            keep(0);
            blessed_.files.emplace_back(pieces.front().text, actual);
            return;
        }
        const std::string_view printed = actual;
        for (const AlignmentStep& step : align_stream(pieces, printed)) {
            switch (step.kind) {
                case StepKind::Keep: keep(step.piece); break;
                case StepKind::Remove:
                    for (const std::uint32_t number : comments[step.piece]) copy_line(number);
                    break;
                case StepKind::Add:
                    lines_.push_back(
                        written_piece(tag, piece_for_output_line(printed.substr(step.from, step.to - step.from))));
                    break;
            }
        }
    }

    std::string as_written(char tag, const ExpectedPiece& piece) const {
        if (piece.line == 0 || piece.line > transcript_.lines.size()) return written_piece(tag, piece);
        return transcript_.lines[piece.line - 1];
    }

    const Transcript& transcript_;
    const FileBytes& files_;
    BlessedTranscript& blessed_;
    std::vector<std::string> lines_;
};

}  // namespace

BlessedTranscript bless_transcript(const Transcript& transcript, std::span<const CommandOutcome> actual,
                                   const FileBytes& files) {
    BlessedTranscript blessed;
    Blesser blesser(transcript, files, blessed);
    std::uint32_t next_line = 1;
    for (std::size_t index = 0; index < transcript.commands.size() && index < actual.size(); ++index) {
        const TranscriptCommand& command = transcript.commands[index];
        for (; next_line < command.first_line; ++next_line) blesser.copy_line(next_line);
        blesser.rebuild(command, actual[index]);
        next_line = command.last_line + 1;
    }
    for (; next_line <= transcript.lines.size(); ++next_line) blesser.copy_line(next_line);
    blessed.text = blesser.text();
    return blessed;
}

}  // namespace golden_cli
