#include "golden_cli/transcript.h"

#include <limits>

#include "golden_cli/line_pattern.h"
#include "golden_cli/notation.h"
#include "golden_cli/shell_words.h"
#include "golden_cli/text_regex.h"
#include "harness/text.h"

namespace golden_cli {
namespace {

// The lines of a block, in the order they must stand after the command line.
enum class Section { Command, Input, Output, Error, ExitCode };

// What failed on one line: a byte offset into the line (the column less one) and the message.
struct LineError {
    std::size_t offset = 0;
    std::string message;
};

// A path of an `@` form: names beside the transcript or below it, and nothing that could reach
// outside the case's directory on any system.
std::optional<LineError> check_relative_path(std::string_view path) {
    if (path.empty()) return LineError{0, "expected a path after @ "};
    if (path.front() == '/') return LineError{0, "expected a relative path; this one is absolute"};
    for (std::size_t at = 0; at < path.size(); ++at) {
        if (path[at] == '\\') return LineError{at, "expected / between the names of a path, not \\"};
        if (path[at] == ':') return LineError{at, "expected a path without :, which names a drive on Windows"};
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view name = path.substr(start, end - start);
        if (name.empty() || name == "." || name == "..") {
            return LineError{start, "expected a path of names beside the transcript, without empty, . or .. names"};
        }
        start = end + 1;
    }
    return std::nullopt;
}

// "10s" or "500ms": a whole number above zero and its unit.
std::optional<std::chrono::nanoseconds> parse_time_limit(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    const std::string_view unit = text.substr(digits);
    std::int64_t nanoseconds_per_unit = 0;
    if (unit == "s") {
        nanoseconds_per_unit = 1'000'000'000;
    } else if (unit == "ms") {
        nanoseconds_per_unit = 1'000'000;
    } else {
        return std::nullopt;
    }
    const auto count = harness::parse_u64(text.substr(0, digits));
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / nanoseconds_per_unit);
    if (!count || *count == 0 || *count > limit) return std::nullopt;
    return std::chrono::nanoseconds{static_cast<std::int64_t>(*count) * nanoseconds_per_unit};
}

// The text after a one-character tag and a space: `tag` alone gives an empty text.
std::optional<std::string_view> tagged_text(std::string_view rest) {
    if (rest.empty()) return std::string_view{};
    if (rest.front() != ' ') return std::nullopt;
    return rest.substr(1);
}

class Parser {
public:
    std::variant<Transcript, ParseError> parse(std::string_view bytes) {
        split_lines(bytes);
        for (std::size_t index = 0; index < transcript_.lines.size(); ++index) {
            line_number_ = static_cast<std::uint32_t>(index + 1);
            if (auto error = parse_line(transcript_.lines[index])) {
                return ParseError{{line_number_, static_cast<std::uint32_t>(error->offset + 1)},
                                  std::move(error->message)};
            }
        }
        return std::move(transcript_);
    }

private:
    void split_lines(std::string_view bytes) {
        bool line_end_known = false;
        std::size_t start = 0;
        while (start < bytes.size()) {
            const std::size_t end = bytes.find('\n', start);
            if (end == std::string_view::npos) {
                // A CR at the very end is a line end cut short: it would end the line once bless
                // writes more lines after it.
                std::string_view line = bytes.substr(start);
                if (line.back() == '\r') line.remove_suffix(1);
                transcript_.lines.emplace_back(line);
                transcript_.ends_with_line_end = false;
                return;
            }
            std::string_view line = bytes.substr(start, end - start);
            const bool crlf = !line.empty() && line.back() == '\r';
            if (crlf) line.remove_suffix(1);
            // A line whose text ends with a CR of its own ends with CR LF whatever the file's line
            // ends (bless writes it so), and says nothing about them.
            if (!line_end_known && (line.empty() || line.back() != '\r')) {
                transcript_.line_end = crlf ? "\r\n" : "\n";
                line_end_known = true;
            }
            transcript_.lines.emplace_back(line);
            start = end + 1;
        }
    }

    std::optional<LineError> parse_line(std::string_view line) {
        if (line.empty() || line.front() == '#') return std::nullopt;
        switch (line.front()) {
            case '%': return parse_mark(line);
            case '$': return parse_command(line);
            case '<': return parse_input(line);
            case '>': return parse_expected(line, Section::Output);
            case '!': return parse_expected(line, Section::Error);
            case '?': return parse_exit_code(line);
            default: return LineError{0, "expected a line that starts with #, %, $, <, >, ! or ?, or an empty line"};
        }
    }

    std::optional<LineError> parse_mark(std::string_view line) {
        if (!transcript_.commands.empty()) return LineError{0, "expected marks before the first command, not after it"};
        const std::size_t name_end = std::min(line.find(' '), line.size());
        const std::string_view name = line.substr(1, name_end - 1);
        const std::string_view argument = name_end < line.size() ? line.substr(name_end + 1) : std::string_view{};
        const auto text = [&]() -> std::optional<std::string> {
            const std::string_view trimmed = harness::trim_unicode_whitespace(argument);
            if (trimmed.empty()) return std::nullopt;
            return std::string(trimmed);
        };
        TranscriptMarks& marks = transcript_.marks;
        if (name == "ignore") {
            if (marks.ignore) return LineError{0, "expected one %ignore mark; this is a second"};
            marks.ignore = true;
            marks.ignore_reason = text();
        } else if (name == "should-fail") {
            if (marks.should_fail) return LineError{0, "expected one %should-fail mark; this is a second"};
            marks.should_fail = true;
            marks.should_fail_text = text();
        } else if (name == "time-limit") {
            if (marks.time_limit) return LineError{0, "expected one %time-limit mark; this is a second"};
            marks.time_limit = parse_time_limit(argument);
            if (!marks.time_limit) {
                return LineError{name_end + (name_end < line.size() ? 1 : 0),
                                 "expected a time limit above zero, a whole number with its unit: 10s or 500ms"};
            }
        } else {
            return LineError{1, "expected a mark: %ignore, %should-fail or %time-limit"};
        }
        return std::nullopt;
    }

    std::optional<LineError> parse_command(std::string_view line) {
        const auto text = tagged_text(line.substr(1));
        if (!text) return LineError{1, "expected a space after $"};
        auto split = split_command(*text);
        if (auto* error = std::get_if<ShellSyntaxError>(&split))
            return LineError{error->offset + 2, std::move(error->message)};
        auto& words = std::get<CommandWords>(split);

        TranscriptCommand& command = transcript_.commands.emplace_back();
        command.at = {line_number_, 1};
        command.text = std::string(*text);
        command.environment = std::move(words.environment);
        command.words = std::move(words.words);
        command.first_line = line_number_;
        command.last_line = line_number_;
        section_ = Section::Command;
        return std::nullopt;
    }

    // The command the current line belongs to, after checking that it may stand where it does.
    std::variant<TranscriptCommand*, LineError> block_for(Section section, std::string_view what) {
        if (transcript_.commands.empty())
            return LineError{0, "expected a $ command line before this " + std::string(what)};
        if (section < section_ || (section == Section::ExitCode && section_ == Section::ExitCode)) {
            const char* order = "expected the lines of a command in the order $, <, >, ! and ?";
            if (section == Section::ExitCode) order = "expected one ? line for a command; this is a second";
            return LineError{0, order};
        }
        section_ = section;
        TranscriptCommand& command = transcript_.commands.back();
        command.last_line = line_number_;
        return &command;
    }

    std::optional<LineError> parse_input(std::string_view line) {
        auto block = block_for(Section::Input, "< line");
        if (auto* error = std::get_if<LineError>(&block)) return std::move(*error);
        TranscriptCommand& command = *std::get<TranscriptCommand*>(block);

        const std::string_view rest = line.substr(1);
        const bool already_file = std::holds_alternative<InputFile>(command.standard_input);
        const bool already_bytes = std::holds_alternative<std::string>(command.standard_input);
        if (!rest.empty() && rest.front() == '@') {
            const auto path = tagged_text(rest.substr(1));
            if (!path) return LineError{2, "expected a space after <@"};
            if (already_file || already_bytes) {
                return LineError{0, "expected a <@ file as the whole standard input, without other < lines"};
            }
            if (auto error = check_relative_path(*path)) return LineError{error->offset + 3, std::move(error->message)};
            command.standard_input = InputFile{std::string(*path)};
            return std::nullopt;
        }
        if (already_file) return LineError{0, "expected no other < line after a <@ file, the whole standard input"};

        InputPiece piece;
        if (!rest.empty() && rest.front() == '\\') {
            const auto escaped = tagged_text(rest.substr(1));
            if (!escaped) return LineError{2, "expected a space after <\\"};
            auto bytes = decode_escapes(*escaped);
            if (auto* error = std::get_if<NotationError>(&bytes))
                return LineError{error->offset + 3, std::move(error->message)};
            piece.bytes = std::move(std::get<std::string>(bytes));
        } else {
            const auto text = tagged_text(rest);
            if (!text) return LineError{1, "expected `< text`, `<` alone, `<\\ escaped` or `<@ path`"};
            piece.bytes = std::string(*text) + '\n';
            piece.substituted = true;
        }
        if (!already_bytes) command.standard_input = std::string();
        std::get<std::string>(command.standard_input) += piece.bytes;
        command.input_pieces.push_back(std::move(piece));
        return std::nullopt;
    }

    std::optional<LineError> parse_expected(std::string_view line, Section section) {
        const char tag = line.front();
        auto block = block_for(section, std::string(1, tag) + " line");
        if (auto* error = std::get_if<LineError>(&block)) return std::move(*error);
        TranscriptCommand& command = *std::get<TranscriptCommand*>(block);
        std::vector<ExpectedPiece>& pieces =
            section == Section::Output ? command.standard_output : command.standard_error;

        ExpectedPiece piece;
        piece.line = line_number_;
        const std::string_view rest = line.substr(1);
        const std::string tag_text(1, tag);
        if (rest.empty() || rest.front() == ' ') {
            piece.kind = ExpectedKind::Line;
            piece.text = std::string(*tagged_text(rest));
        } else if (rest.front() == '*') {
            const auto pattern = tagged_text(rest.substr(1));
            if (!pattern) return LineError{2, "expected a space after " + tag_text + "*"};
            auto parsed = LinePattern::parse(*pattern);
            if (auto* error = std::get_if<NotationError>(&parsed))
                return LineError{error->offset + 3, std::move(error->message)};
            piece.kind = ExpectedKind::Pattern;
            piece.text = std::string(*pattern);
        } else if (rest.front() == '~') {
            const auto pattern = tagged_text(rest.substr(1));
            if (!pattern) return LineError{2, "expected a space after " + tag_text + "~"};
            auto compiled = TextRegex::compile(*pattern);
            if (auto* error = std::get_if<RegexError>(&compiled))
                return LineError{error->offset + 3, "expected a regular expression: " + error->message};
            piece.kind = ExpectedKind::Regex;
            piece.text = std::string(*pattern);
        } else if (rest.substr(0, 3) == "...") {
            if (rest.size() > 3) return LineError{4, "expected nothing after " + tag_text + "..."};
            piece.kind = ExpectedKind::AnyLines;
        } else if (rest.front() == '\\') {
            const auto escaped = tagged_text(rest.substr(1));
            if (!escaped) return LineError{2, "expected a space after " + tag_text + "\\"};
            auto bytes = decode_escapes(*escaped);
            if (auto* error = std::get_if<NotationError>(&bytes))
                return LineError{error->offset + 3, std::move(error->message)};
            piece.kind = ExpectedKind::Bytes;
            piece.text = std::move(std::get<std::string>(bytes));
        } else if (rest.front() == '@') {
            const auto path = tagged_text(rest.substr(1));
            if (!path) return LineError{2, "expected a space after " + tag_text + "@"};
            if (auto error = check_relative_path(*path)) return LineError{error->offset + 3, std::move(error->message)};
            piece.kind = ExpectedKind::File;
            piece.text = std::string(*path);
        } else {
            return LineError{1, "expected `" + tag_text + " text`, `" + tag_text + "` alone, `" + tag_text +
                                    "* pattern`, `" + tag_text + "~ regex`, `" + tag_text + "...`, `" + tag_text +
                                    "\\ escaped` or `" + tag_text + "@ path`"};
        }
        const bool file_before = !pieces.empty() && pieces.front().kind == ExpectedKind::File;
        if (file_before || (!pieces.empty() && piece.kind == ExpectedKind::File)) {
            return LineError{
                0, "expected a " + tag_text + "@ file as the whole stream, without other " + tag_text + " lines"};
        }
        pieces.push_back(std::move(piece));
        return std::nullopt;
    }

    std::optional<LineError> parse_exit_code(std::string_view line) {
        auto block = block_for(Section::ExitCode, "? line");
        if (auto* error = std::get_if<LineError>(&block)) return std::move(*error);
        TranscriptCommand& command = *std::get<TranscriptCommand*>(block);
        const auto text = tagged_text(line.substr(1));
        if (!text) return LineError{1, "expected a space after ?"};
        const auto code = harness::parse_i32(*text);
        if (!code) return LineError{2, "expected an exit code, a whole number from -2147483648 to 2147483647"};
        command.exit_code = *code;
        command.exit_code_line = line_number_;
        return std::nullopt;
    }

    Transcript transcript_;
    std::uint32_t line_number_ = 0;
    Section section_ = Section::Command;
};

}  // namespace

std::string standard_input_bytes(const TranscriptCommand& command,
                                 const std::function<std::string(std::string_view)>& substitute) {
    std::string bytes;
    for (const InputPiece& piece : command.input_pieces)
        bytes += piece.substituted ? substitute(piece.bytes) : piece.bytes;
    return bytes;
}

std::variant<Transcript, ParseError> parse_transcript(std::string_view bytes) { return Parser().parse(bytes); }

}  // namespace golden_cli
