/*
 * Turns the bytes of a transcript file into a Transcript, or into the first error with its place.
 * A Parser first splits the bytes into lines and checks that every line is UTF-8. It then reads
 * the lines in order and sends each one by its first byte to a parse method, and each method adds
 * to the last command or to the case's marks. Three pieces of state carry from line to line: the
 * section reached in the current command's block, the heredoc end markers still to come, and the
 * current line number. Line helpers return errors placed only at a byte offset, and parse() adds
 * the line number.
 */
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

// What failed on one line: the message, placed at a byte offset into the line (the column less
// one); the parser adds the line's number.
harness::Error line_error(std::size_t offset, std::string message) {
    return harness::Error(std::move(message)).at({.offset = offset});
}

// A path of an `@` form: names beside the transcript or below it, and nothing that could reach
// outside the case's directory on any system.
harness::Error check_relative_path(std::string_view path) {
    if (path.empty()) return line_error(0, "expected a path after @ ");
    if (path.front() == '/') return line_error(0, "expected a relative path; this one is absolute");
    for (std::size_t at = 0; at < path.size(); ++at) {
        if (path[at] == '\\') return line_error(at, "expected / between the names of a path, not \\");
        if (path[at] == ':') return line_error(at, "expected a path without :, which names a drive on Windows");
    }
    // The loop runs while start is at most the size, so a trailing slash gives a last, empty name.
    // For "a/", the names are "a" and then "" at offset 2, which is refused. For "a//b", the empty
    // name is refused at offset 2.
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view name = path.substr(start, end - start);
        if (name.empty() || name == "." || name == "..") {
            return line_error(start, "expected a path of names beside the transcript, without empty, . or .. names");
        }
        // When end is the size, start becomes one past it, and the loop stops.
        start = end + 1;
    }
    return harness::Error::success();
}

}  // namespace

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
    // This is the largest count whose product with the unit still fits in an int64 of nanoseconds,
    // for example 9223372036 for seconds. Above it, the multiplication below would overflow.
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / nanoseconds_per_unit);
    // A count that parse_u64 refuses is none, and so is zero. "500ms" passes and gives 500 ×
    // 1,000,000 = 500,000,000 ns.
    if (!count || *count == 0 || *count > limit) return std::nullopt;
    return std::chrono::nanoseconds{static_cast<std::int64_t>(*count) * nanoseconds_per_unit};
}

namespace {

// The text after a one-character tag and a space: `tag` alone gives an empty text.
std::optional<std::string_view> tagged_text(std::string_view rest) {
    // Three cases: "" gives an empty text, " x" gives "x", and "x" gives none because the space is
    // missing.
    if (rest.empty()) return std::string_view{};
    if (rest.front() != ' ') return std::nullopt;
    return rest.substr(1);
}

// What editors on Windows write before UTF-8 text; it is no part of the first line.
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The offset of the first byte of `line` that is no part of a well-formed UTF-8 character.
std::optional<std::size_t> first_byte_not_utf8(std::string_view line) {
    // It steps by each decoded character's length, so the offset returned is where a character
    // fails to decode, not a byte inside an earlier one.
    for (std::size_t at = 0; at < line.size();) {
        const auto character = harness::decode_utf8(line.substr(at));
        if (!character) return at;
        at += character->length;
    }
    return std::nullopt;
}

// The end markers of the heredocs that a shell command line opens, in order: the word after each
// unquoted `<<` (quotes removed), and whether it was `<<-`, whose body lines may start with tabs.
struct Heredoc {
    std::string marker;
    bool strip_tabs = false;
};

// This is a light scan, not a full shell parse. For example, `cat <<-"END" | tr a b <<B` gives END
// with strip_tabs set, then B.
std::vector<Heredoc> heredocs_of(std::string_view line) {
    std::vector<Heredoc> found;
    std::size_t at = 0;
    while (at < line.size()) {
        const char c = line[at];
        // A backslash and the byte after it are skipped, so `\<<` opens no heredoc.
        if (c == '\\') {
            at += 2;
        } else if (c == '\'' || c == '"') {
            const std::size_t close = line.find(c, at + 1);
            at = close == std::string_view::npos ? line.size() : close + 1;
        } else if (line.substr(at, 3) == "<<<") {
            at += 3;  // a here-string: no lines of its own
        } else if (line.substr(at, 2) == "<<") {
            Heredoc heredoc;
            at += 2;
            if (at < line.size() && line[at] == '-') {
                heredoc.strip_tabs = true;
                ++at;
            }
            while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
            // The marker word ends at a blank or at a shell operator byte. Quotes inside it are
            // removed, so `<<'EOF'` and `<<E"O"F` both give EOF.
            while (at < line.size() && std::string_view(" \t;&|<>()").find(line[at]) == std::string_view::npos) {
                if (line[at] == '\'' || line[at] == '"') {
                    const std::size_t close = line.find(line[at], at + 1);
                    const std::size_t end = close == std::string_view::npos ? line.size() : close;
                    heredoc.marker += line.substr(at + 1, end - at - 1);
                    at = end + 1;
                } else {
                    // A backslash in the marker is dropped and the byte after it is kept.
                    if (line[at] == '\\' && at + 1 < line.size()) ++at;
                    heredoc.marker += line[at++];
                }
            }
            // A `<<` with no word after it adds no heredoc.
            if (!heredoc.marker.empty()) found.push_back(std::move(heredoc));
        } else {
            ++at;
        }
    }
    return found;
}

// Whether `name` may name an environment variable: a letter or `_`, then letters, digits and `_`.
bool is_variable_name(std::string_view name) {
    if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
    for (const char c : name) {
        const bool word = c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!word) return false;
    }
    return true;
}

// The blank-separated words of a mark's argument.
std::vector<std::string> mark_words(std::string_view argument) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < argument.size()) {
        while (at < argument.size() && (argument[at] == ' ' || argument[at] == '\t')) ++at;
        const std::size_t start = at;
        while (at < argument.size() && argument[at] != ' ' && argument[at] != '\t') ++at;
        if (at > start) words.emplace_back(argument.substr(start, at - start));
    }
    return words;
}

class Parser {
public:
    explicit Parser(const ParseOptions& options) : options_(options) {}

    // Each call fills this Parser's own transcript_. parse_transcript makes a fresh Parser for
    // every transcript.
    harness::Expected<Transcript> parse(std::string_view bytes) {
        split_lines(bytes);
        // The whole file is text before any line is read as a transcript line.
        for (std::size_t index = 0; index < transcript_.lines.size(); ++index) {
            // This pass runs before any line is parsed, so a byte that is not UTF-8 anywhere in
            // the file is reported even when an earlier line has a syntax error.
            if (auto at = first_byte_not_utf8(line_text(index))) {
                return harness::Error("expected UTF-8 text; the byte " +
                                      harness::hex_escape(static_cast<unsigned char>(line_text(index)[*at])) +
                                      " is no part of a UTF-8 character")
                    .at({static_cast<std::uint32_t>(index + 1), *at});
            }
        }
        for (std::size_t index = 0; index < transcript_.lines.size(); ++index) {
            line_number_ = static_cast<std::uint32_t>(index + 1);
            // While markers are still to come, each line belongs to the command's script as it
            // stands. It is not read as a transcript line, so `>` or `#` lines there do not count
            // as expectations or comments.
            if (!heredocs_.empty()) {
                take_heredoc_line(transcript_.lines[index]);
                continue;
            }
            if (harness::Error error = parse_line(line_text(index))) {
                // Every parse method places its errors through line_error or .at, so the place is
                // present. Only its offset is kept, and the line number is added here.
                const std::size_t offset = error.place()->offset;
                return std::move(error).at({line_number_, offset});
            }
        }
        // At the end of the file, the first marker that was never met is named, placed at the
        // command line that opened it.
        if (!heredocs_.empty()) {
            return harness::Error("expected the line " + heredocs_.front().marker +
                                  " that ends the heredoc this command opens")
                .at({heredoc_line_, 0});
        }
        return std::move(transcript_);
    }

private:
    // A line as it is read: the first without a byte-order mark, which its columns do not count
    // either. `lines` keep it, so that bless writes it back.
    std::string_view line_text(std::size_t index) const {
        std::string_view line = transcript_.lines[index];
        if (index == 0 && line.starts_with(byte_order_mark)) line.remove_prefix(byte_order_mark.size());
        return line;
    }

    // A %shell mark with no words still counts, since shell then holds an empty vector.
    bool shell() const { return options_.shell || transcript_.marks.shell.has_value(); }
    bool merged() const { return options_.merge_stderr || transcript_.marks.merge_stderr; }

    // A line of the heredocs of the last command: part of its script, up to each end marker.
    void take_heredoc_line(std::string_view line) {
        // Heredoc lines follow only a shell command, because heredocs_ is filled only in shell
        // mode, so the last command is that one.
        TranscriptCommand& command = transcript_.commands.back();
        command.script += "\n";
        command.script += line;
        command.last_line = line_number_;
        command.script_last_line = line_number_;
        std::string_view body = line;
        // Leading tabs are removed only to compare with a `<<-` marker. The script keeps the line
        // with its tabs.
        if (heredocs_.front().strip_tabs) {
            while (!body.empty() && body.front() == '\t') body.remove_prefix(1);
        }
        // Only the first marker is compared, so heredocs close in the order their command opened
        // them.
        if (body == heredocs_.front().marker) heredocs_.erase(heredocs_.begin());
    }

    void split_lines(std::string_view bytes) {
        bool line_end_known = false;
        std::size_t start = 0;
        // When the bytes end in LF, the loop stops with start at the size. No empty last line is
        // added, and ends_with_line_end stays true. An empty file gives no lines.
        while (start < bytes.size()) {
            const std::size_t end = bytes.find('\n', start);
            if (end == std::string_view::npos) {
                // A CR at the very end is a line end cut short: it would end the line once bless
                // writes more lines after it.
                std::string_view line = bytes.substr(start);
                // The line is not empty here, because start is below the size.
                if (line.back() == '\r') line.remove_suffix(1);
                transcript_.lines.emplace_back(line);
                transcript_.ends_with_line_end = false;
                return;
            }
            std::string_view line = bytes.substr(start, end - start);
            // Only one CR before the LF is removed. For "a\r\r\n" the line's text is "a\r".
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

    harness::Error parse_line(std::string_view line) {
        // Empty lines and comments change nothing. They also leave section_ as it was, so a
        // command's block may go on after them.
        if (line.empty() || line.front() == '#') return harness::Error::success();
        switch (line.front()) {
            case '%': return parse_mark(line);
            case '$': return parse_command(line);
            case '<': return parse_input(line);
            case '>': return parse_expected(line, Section::Output);
            case '!': return parse_expected(line, Section::Error);
            case '?': return parse_exit_code(line);
            default: return line_error(0, "expected a line that starts with #, %, $, <, >, ! or ?, or an empty line");
        }
    }

    harness::Error parse_mark(std::string_view line) {
        if (!transcript_.commands.empty())
            return line_error(0, "expected marks before the first command, not after it");
        // Here name_end is the first space, or the line's size. For "%time-limit 10s", name_end is
        // 11, the name is "time-limit" and the argument is "10s". For "%ignore", the argument is
        // empty.
        const std::size_t name_end = std::min(line.find(' '), line.size());
        const std::string_view name = line.substr(1, name_end - 1);
        const std::string_view argument = name_end < line.size() ? line.substr(name_end + 1) : std::string_view{};
        // A reason or text that is blank after trimming is stored as none, not as an empty string.
        const auto text = [&]() -> std::optional<std::string> {
            const std::string_view trimmed = harness::trim_unicode_whitespace(argument);
            if (trimmed.empty()) return std::nullopt;
            return std::string(trimmed);
        };
        TranscriptMarks& marks = transcript_.marks;
        if (name == "ignore") {
            if (marks.ignore) return line_error(0, "expected one %ignore mark; this is a second");
            marks.ignore = true;
            marks.ignore_reason = text();
        } else if (name == "should-fail") {
            if (marks.should_fail) return line_error(0, "expected one %should-fail mark; this is a second");
            marks.should_fail = true;
            marks.should_fail_text = text();
        } else if (name == "time-limit") {
            if (marks.time_limit) return line_error(0, "expected one %time-limit mark; this is a second");
            // The argument is not trimmed, so "%time-limit  10s" with two spaces is refused. The
            // error points just past the space after the name, or at the end of a bare mark.
            marks.time_limit = parse_time_limit(argument);
            if (!marks.time_limit) {
                return line_error(name_end + (name_end < line.size() ? 1 : 0),
                                  "expected a time limit above zero, a whole number with its unit: 10s or 500ms");
            }
        } else if (name == "shell") {
            if (marks.shell) return line_error(0, "expected one %shell mark; this is a second");
            // A bare %shell gives an empty list of words. shell() still turns on, and the header
            // calls this the configured shell.
            marks.shell = mark_words(argument);
        } else if (name == "merge-stderr") {
            if (marks.merge_stderr) return line_error(0, "expected one %merge-stderr mark; this is a second");
            if (!harness::trim_unicode_whitespace(argument).empty())
                return line_error(name_end + 1, "expected nothing after %merge-stderr");
            marks.merge_stderr = true;
        } else if (name == "bless-out-tree") {
            if (marks.bless_out_tree) return line_error(0, "expected one %bless-out-tree mark; this is a second");
            if (!harness::trim_unicode_whitespace(argument).empty())
                return line_error(name_end + 1, "expected nothing after %bless-out-tree");
            marks.bless_out_tree = true;
        } else if (name == "requires" || name == "platform" || name == "env") {
            // These three marks may repeat the check for a second mark, because parse_condition
            // refuses to store an empty list, so a non-empty list means the mark was already seen.
            return parse_condition(name, argument, name_end);
        } else {
            return line_error(1,
                              "expected a mark: %ignore, %should-fail, %time-limit, %shell, %merge-stderr, "
                              "%bless-out-tree, %requires, %platform or %env");
        }
        return harness::Error::success();
    }

    // %requires program..., %platform posix|windows..., %env NAME...: each once, naming something.
    harness::Error parse_condition(std::string_view name, std::string_view argument, std::size_t name_end) {
        Conditions& conditions = transcript_.marks.conditions;
        std::vector<std::string>& list = name == "requires"   ? conditions.programs
                                         : name == "platform" ? conditions.platforms
                                                              : conditions.variables;
        const std::string mark = "%" + std::string(name);
        if (!list.empty()) return line_error(0, "expected one " + mark + " mark; this is a second");
        std::vector<std::string> words = mark_words(argument);
        const char* what = name == "requires" ? "a program" : name == "platform" ? "a platform" : "a variable";
        if (words.empty()) return line_error(name_end, "expected " + std::string(what) + " after " + mark);
        for (const std::string& word : words) {
            // The offset is found from the word's first occurrence in the argument, plus one for
            // the space after the name.
            const std::size_t at = name_end + 1 + argument.find(word);
            if (name == "platform" && word != "posix" && word != "windows")
                return line_error(at, "expected a platform, posix or windows, not " + word);
            if (name == "env" && !is_variable_name(word))
                return line_error(at, "expected a variable name, not " + word);
        }
        list = std::move(words);
        return harness::Error::success();
    }

    harness::Error parse_command(std::string_view line) {
        const auto text = tagged_text(line.substr(1));
        if (!text) return line_error(1, "expected a space after $");
        // A program's arguments end at a NUL byte: one would cut its word short.
        if (const std::size_t nul = line.find('\0'); nul != std::string_view::npos) {
            return line_error(nul, "expected no NUL byte in a command line; no program argument can hold one");
        }
        // In shell mode the text is not split into words. It becomes the start of the script, and
        // the heredocs it opens decide which of the next lines join it.
        if (shell()) {
            if (harness::trim_unicode_whitespace(*text).empty()) return line_error(1, "expected a command after $");
            TranscriptCommand& command = transcript_.commands.emplace_back();
            command.at = {line_number_, 1};
            command.text = std::string(*text);
            command.shell = true;
            command.script = std::string(*text);
            command.first_line = line_number_;
            command.last_line = line_number_;
            // heredocs_ is empty whenever parse_line runs, so this never drops markers still to
            // come.
            heredocs_ = heredocs_of(*text);
            heredoc_line_ = line_number_;
            section_ = Section::Command;
            return harness::Error::success();
        }
        auto split = split_command(*text);
        if (!split) {
            std::string message = split.error().message();
            // When split_command's message says the text is shell syntax, it is extended with the
            // two ways to run the command in a shell.
            if (message.find("is shell syntax") != std::string::npos) {
                message += "; or run the commands in a shell: the key shell = [\"sh\", \"-c\"] of " +
                           std::string(config_file_name) + ", or a %shell mark";
            }
            // The split error's offset counts within the text. Adding 2 for "$ " makes it count
            // within the line.
            return line_error(split.error().place()->offset + 2, std::move(message));
        }
        auto& words = *split;

        TranscriptCommand& command = transcript_.commands.emplace_back();
        command.at = {line_number_, 1};
        command.text = std::string(*text);
        command.environment = std::move(words.environment);
        command.words = std::move(words.words);
        command.first_line = line_number_;
        command.last_line = line_number_;
        section_ = Section::Command;
        return harness::Error::success();
    }

    // The command the current line belongs to, after checking that it may stand where it does.
    harness::Expected<TranscriptCommand*> block_for(Section section, std::string_view what) {
        if (transcript_.commands.empty())
            return line_error(0, "expected a $ command line before this " + std::string(what));
        // Sections may only go forward in the order of the enum, and a section may repeat, except
        // ?. For example, a `<` line after a `>` line is refused, while two `>` lines in a row are
        // accepted.
        if (section < section_ || (section == Section::ExitCode && section_ == Section::ExitCode)) {
            const char* order = "expected the lines of a command in the order $, <, >, ! and ?";
            if (section == Section::ExitCode) order = "expected one ? line for a command; this is a second";
            return line_error(0, order);
        }
        // The section is moved on before the caller checks the rest of the line. A later error
        // ends the parse anyway.
        section_ = section;
        TranscriptCommand& command = transcript_.commands.back();
        command.last_line = line_number_;
        return &command;
    }

    harness::Error parse_input(std::string_view line) {
        auto block = block_for(Section::Input, "< line");
        if (!block) return std::move(block).error();
        TranscriptCommand& command = **block;

        const std::string_view rest = line.substr(1);
        // The standard input starts as monostate. The first `<` line turns it into bytes, and a
        // `<@` line turns it into a file.
        const bool already_file = std::holds_alternative<InputFile>(command.standard_input);
        const bool already_bytes = std::holds_alternative<std::string>(command.standard_input);
        // A `<@` line must be the only `<` line. The 3 added to the path error's offset counts the
        // bytes of "<@ ".
        if (!rest.empty() && rest.front() == '@') {
            const auto path = tagged_text(rest.substr(1));
            if (!path) return line_error(2, "expected a space after <@");
            if (already_file || already_bytes) {
                return line_error(0, "expected a <@ file as the whole standard input, without other < lines");
            }
            if (harness::Error error = check_relative_path(*path))
                return line_error(error.place()->offset + 3, error.message());
            command.standard_input = InputFile{std::string(*path)};
            return harness::Error::success();
        }
        if (already_file) return line_error(0, "expected no other < line after a <@ file, the whole standard input");

        InputPiece piece;
        if (!rest.empty() && rest.front() == '\\') {
            const auto escaped = tagged_text(rest.substr(1));
            if (!escaped) return line_error(2, "expected a space after <\\");
            auto bytes = decode_escapes(*escaped);
            if (!bytes) return line_error(bytes.error().place()->offset + 3, bytes.error().message());
            piece.bytes = std::move(*bytes);
        } else {
            const auto text = tagged_text(rest);
            if (!text) return line_error(1, "expected `< text`, `<` alone, `<\\ escaped` or `<@ path`");
            // A `< text` line gives its text and an LF. A bare `<` gives one LF. Only these pieces
            // are marked for substitution later.
            piece.bytes = std::string(*text) + '\n';
            piece.substituted = true;
        }
        // The first bytes piece changes the standard input from monostate to an empty string.
        // Later pieces are appended to it.
        if (!already_bytes) command.standard_input = std::string();
        std::get<std::string>(command.standard_input) += piece.bytes;
        command.input_pieces.push_back(std::move(piece));
        return harness::Error::success();
    }

    harness::Error parse_expected(std::string_view line, Section section) {
        const char tag = line.front();
        // This is checked before block_for, so with merged streams a `!` line reports this error
        // even where it would also be out of order.
        if (section == Section::Error && merged()) {
            return line_error(0, std::string("expected > lines only: standard error goes to standard output (") +
                                     (transcript_.marks.merge_stderr ? "%merge-stderr" : "the key merge-stderr") + ")");
        }
        auto block = block_for(section, std::string(1, tag) + " line");
        if (!block) return std::move(block).error();
        TranscriptCommand& command = **block;
        std::vector<ExpectedPiece>& pieces =
            section == Section::Output ? command.standard_output : command.standard_error;

        ExpectedPiece piece;
        piece.line = line_number_;
        const std::string_view rest = line.substr(1);
        const std::string tag_text(1, tag);
        // Here tagged_text cannot fail, because rest is empty or starts with a space.
        if (rest.empty() || rest.front() == ' ') {
            piece.kind = ExpectedKind::Line;
            piece.text = std::string(*tagged_text(rest));
        } else if (rest.front() == '*') {
            const auto pattern = tagged_text(rest.substr(1));
            if (!pattern) return line_error(2, "expected a space after " + tag_text + "*");
            // The pattern is parsed only to check it. The piece keeps the text as written.
            auto parsed = LinePattern::parse(*pattern);
            if (!parsed) return line_error(parsed.error().place()->offset + 3, parsed.error().message());
            piece.kind = ExpectedKind::Pattern;
            piece.text = std::string(*pattern);
        } else if (rest.front() == '~') {
            const auto pattern = tagged_text(rest.substr(1));
            if (!pattern) return line_error(2, "expected a space after " + tag_text + "~");
            // Only whether the pattern compiles is used here. The TextRegex that has no engine
            // refuses every pattern, so any `~` line is an error with it.
            auto compiled = TextRegex::compile(*pattern);
            if (!compiled) {
                return line_error(compiled.error().place()->offset + 3,
                                  "expected a regular expression: " + compiled.error().message());
            }
            piece.kind = ExpectedKind::Regex;
            piece.text = std::string(*pattern);
        } else if (rest.substr(0, 3) == "...") {
            if (rest.size() > 3) return line_error(4, "expected nothing after " + tag_text + "...");
            piece.kind = ExpectedKind::AnyLines;
        } else if (rest.front() == '\\') {
            const auto escaped = tagged_text(rest.substr(1));
            if (!escaped) return line_error(2, "expected a space after " + tag_text + "\\");
            auto bytes = decode_escapes(*escaped);
            if (!bytes) return line_error(bytes.error().place()->offset + 3, bytes.error().message());
            piece.kind = ExpectedKind::Bytes;
            piece.text = std::move(*bytes);
        } else if (rest.front() == '@') {
            const auto path = tagged_text(rest.substr(1));
            if (!path) return line_error(2, "expected a space after " + tag_text + "@");
            if (harness::Error error = check_relative_path(*path))
                return line_error(error.place()->offset + 3, error.message());
            piece.kind = ExpectedKind::File;
            piece.text = std::string(*path);
        } else {
            return line_error(1, "expected `" + tag_text + " text`, `" + tag_text + "` alone, `" + tag_text +
                                     "* pattern`, `" + tag_text + "~ regex`, `" + tag_text + "...`, `" + tag_text +
                                     "\\ escaped` or `" + tag_text + "@ path`");
        }
        // A File piece must be the whole stream, which is checked both ways: no line may follow a
        // File, and a File may not follow other lines. The line itself is checked first, so its
        // own syntax errors are reported before this.
        const bool file_before = !pieces.empty() && pieces.front().kind == ExpectedKind::File;
        if (file_before || (!pieces.empty() && piece.kind == ExpectedKind::File)) {
            return line_error(
                0, "expected a " + tag_text + "@ file as the whole stream, without other " + tag_text + " lines");
        }
        pieces.push_back(std::move(piece));
        return harness::Error::success();
    }

    harness::Error parse_exit_code(std::string_view line) {
        // The order is checked before the line's own syntax, so a second `?` line is reported as a
        // second one even when its number is bad.
        auto block = block_for(Section::ExitCode, "? line");
        if (!block) return std::move(block).error();
        TranscriptCommand& command = **block;
        const auto text = tagged_text(line.substr(1));
        if (!text) return line_error(1, "expected a space after ?");
        // When the text is not a number in the int32 range, the line is refused. The error points
        // just after "? ".
        const auto code = harness::parse_i32(*text);
        if (!code) return line_error(2, "expected an exit code, a whole number from -2147483648 to 2147483647");
        command.exit_code = *code;
        command.exit_code_line = line_number_;
        return harness::Error::success();
    }

    // This is a reference: the options must outlive the Parser, as they do for the temporary
    // Parser in parse_transcript.
    const ParseOptions& options_;
    Transcript transcript_;
    std::vector<Heredoc> heredocs_;   // the end markers still to come of the last command's heredocs
    std::uint32_t heredoc_line_ = 0;  // the line of the command that opened them
    // Counts from 1. parse() sets it before each line is read.
    std::uint32_t line_number_ = 0;
    // The furthest section reached in the current command's block. Each `$` line sets it back to
    // Command.
    Section section_ = Section::Command;
};

}  // namespace

// Bytes pieces pass through unchanged. For example, the pieces "a %{x}\n" (substituted) and "\t"
// give substitute("a %{x}\n") followed by a tab.
std::string standard_input_bytes(const TranscriptCommand& command,
                                 const std::function<std::string(std::string_view)>& substitute) {
    std::string bytes;
    for (const InputPiece& piece : command.input_pieces)
        bytes += piece.substituted ? substitute(piece.bytes) : piece.bytes;
    return bytes;
}

harness::Expected<Transcript> parse_transcript(std::string_view bytes, const ParseOptions& options) {
    return Parser(options).parse(bytes);
}

TextPosition position_of(const harness::Error& error) {
    const harness::TextPlace place = error.place().value_or(harness::TextPlace{});
    return {place.line, static_cast<std::uint32_t>(place.offset + 1)};
}

}  // namespace golden_cli
