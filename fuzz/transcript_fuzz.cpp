// libFuzzer target for transcripts of golden_cli: reading arbitrary bytes, and bless with what the
// commands might have done. The input is a transcript, a NUL, and bytes from which each command's
// outputs, exit code and the files beside the transcript are made, mostly close to what the
// transcript expects so that bless keeps some pieces and replaces others; two NULs in a row stand
// for one NUL byte of the transcript. A transcript that reads is UTF-8 text after any byte-order
// mark, with no NUL in a command line. Whatever bless writes must read back, match those outcomes,
// keep the byte-order mark, and stay as it is when blessed again; the diff of each command shows a
// change exactly when the command does not match.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "golden_cli/transcript.h"
#include "golden_cli/transcript_bless.h"
#include "golden_cli/transcript_diff.h"
#include "golden_cli/transcript_match.h"
#include "harness/text.h"

namespace {

using namespace golden_cli;

void require(bool condition) {
    if (!condition) std::abort();
}

std::string random_line(FuzzedDataProvider& data) {
    std::string line = data.ConsumeRandomLengthString(12);
    if (data.ConsumeBool()) line += '\n';
    return line;
}

// The printed form of a pattern with each `*` filled by a few bytes of the same line.
std::string fill_pattern(std::string_view pattern, FuzzedDataProvider& data) {
    std::string line;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        if (pattern[at] == '*') {
            for (const char c : data.ConsumeRandomLengthString(6)) {
                if (c != '\n') line += c;
            }
        } else {
            if (pattern[at] == '\\' && at + 1 < pattern.size()) ++at;
            line += pattern[at];
        }
    }
    return line + '\n';
}

// An output near what `pieces` describe: each piece printed as expected, left out, or with a
// line of its own before it.
std::string output_near(const std::vector<ExpectedPiece>& pieces, FuzzedDataProvider& data) {
    std::string output;
    for (const ExpectedPiece& piece : pieces) {
        const int choice = data.ConsumeIntegralInRange(0, 5);
        if (choice == 0) continue;
        if (choice == 1) output += random_line(data);
        switch (piece.kind) {
            case ExpectedKind::Line: output += piece.text + '\n'; break;
            case ExpectedKind::Pattern: output += fill_pattern(piece.text, data); break;
            case ExpectedKind::Regex: output += random_line(data); break;
            case ExpectedKind::AnyLines:
                for (int i = data.ConsumeIntegralInRange(0, 3); i > 0; --i) output += random_line(data);
                break;
            case ExpectedKind::Bytes: output += piece.text; break;
            case ExpectedKind::File: output += data.ConsumeRandomLengthString(32); break;
        }
    }
    if (data.ConsumeBool()) output += random_line(data);
    return output;
}

FileBytes files_from(const std::map<std::string, std::string>& files) {
    return [&files](std::string_view path) -> std::optional<std::string> {
        const auto found = files.find(std::string(path));
        if (found == files.end()) return std::nullopt;
        return found->second;
    };
}

bool names_any(const TranscriptCommand& command, const std::set<std::string>& paths) {
    for (const auto* stream : {&command.standard_output, &command.standard_error}) {
        if (!stream->empty() && stream->front().kind == ExpectedKind::File && paths.count(stream->front().text) > 0) {
            return true;
        }
    }
    return false;
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The transcript at the start of the input, up to its first lone NUL, and where that NUL is.
std::pair<std::string, std::size_t> transcript_text(std::string_view input) {
    std::string text;
    std::size_t at = 0;
    for (; at < input.size(); ++at) {
        if (input[at] != '\0') {
            text += input[at];
        } else if (at + 1 < input.size() && input[at + 1] == '\0') {
            text += '\0';
            ++at;
        } else {
            break;
        }
    }
    return {text, at};
}

bool shows_a_change(std::string_view diff) {
    std::size_t start = 0;
    while (start < diff.size()) {
        const std::size_t end = std::min(diff.find('\n', start), diff.size());
        const std::string_view line = diff.substr(start, end - start);
        if (line.starts_with("- ") || line.starts_with("+ ")) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    const auto [text, separator] = transcript_text(input);
    auto read = parse_transcript(text);
    if (!read) {
        const TextPosition at = position_of(read.error());
        require(read.error().place() && at.line >= 1 && at.column >= 1 && !read.error().message().empty());
        return 0;
    }
    const Transcript& transcript = *read;
    const bool marked = std::string_view(text).starts_with(byte_order_mark);
    require(harness::is_valid_utf8(std::string_view(text).substr(marked ? byte_order_mark.size() : 0)));
    for (const TranscriptCommand& command : transcript.commands) {
        require(command.text.find('\0') == std::string::npos);
    }
    FuzzedDataProvider data(bytes + std::min(separator + 1, size), size - std::min(separator + 1, size));

    std::map<std::string, std::string> files;
    std::vector<CommandOutcome> outcomes;
    for (const TranscriptCommand& command : transcript.commands) {
        for (const auto* stream : {&command.standard_output, &command.standard_error}) {
            if (!stream->empty() && stream->front().kind == ExpectedKind::File && data.ConsumeBool()) {
                files[stream->front().text] = data.ConsumeRandomLengthString(32);
            }
        }
        CommandOutcome outcome;
        outcome.standard_output = output_near(command.standard_output, data);
        outcome.standard_error = output_near(command.standard_error, data);
        outcome.exit_code = data.ConsumeBool() ? command.exit_code : data.ConsumeIntegral<std::int32_t>();
        // The diff shows a change exactly when the check fails: both judge each piece by one rule.
        const std::string diff = command_diff(command, outcome, files_from(files));
        require(shows_a_change(diff) != command_matches(command, outcome, files_from(files)));
        outcomes.push_back(std::move(outcome));
    }

    const BlessedTranscript blessed = bless_transcript(transcript, outcomes, files_from(files));
    std::map<std::string, std::string> rewritten = files;
    for (const auto& [path, content] : blessed.files) rewritten[path] = content;
    // A file that two streams printed different bytes for cannot match both.
    std::map<std::string, std::set<std::string>> printed_for_file;
    for (std::size_t i = 0; i < transcript.commands.size(); ++i) {
        const TranscriptCommand& command = transcript.commands[i];
        if (!command.standard_output.empty() && command.standard_output.front().kind == ExpectedKind::File) {
            printed_for_file[command.standard_output.front().text].insert(outcomes[i].standard_output);
        }
        if (!command.standard_error.empty() && command.standard_error.front().kind == ExpectedKind::File) {
            printed_for_file[command.standard_error.front().text].insert(outcomes[i].standard_error);
        }
    }
    std::set<std::string> conflicting;
    for (const auto& [path, printed] : printed_for_file) {
        if (printed.size() > 1) conflicting.insert(path);
    }

    require(std::string_view(blessed.text).starts_with(byte_order_mark) == marked);
    auto read_back = parse_transcript(blessed.text);
    require(read_back.has_value());
    const Transcript& again = *read_back;
    require(again.commands.size() == transcript.commands.size());
    require(again.marks.ignore == transcript.marks.ignore && again.marks.time_limit == transcript.marks.time_limit);
    for (std::size_t i = 0; i < again.commands.size(); ++i) {
        require(again.commands[i].words == transcript.commands[i].words);
        if (names_any(transcript.commands[i], conflicting)) continue;
        require(command_matches(again.commands[i], outcomes[i], files_from(rewritten)));
    }
    if (conflicting.empty()) {
        const BlessedTranscript twice = bless_transcript(again, outcomes, files_from(rewritten));
        require(twice.text == blessed.text && twice.files.empty());
    }
    return 0;
}
