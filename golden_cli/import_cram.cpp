/*
 * Converts cram test files into golden_cli transcripts. convert_cram first splits the text into
 * blocks of prose and commands, attaching each indented output line to the latest command. It then
 * writes each command as a `$` line, with expected lines built from cram's (esc), (no-eol), (re)
 * and (glob) annotations and a `?` line for a trailing [N]. Each `$` line runs in a shell of its
 * own, so a command that sets shell state is either replayed as a prelude before every later
 * command or refused and kept as a comment; each refusal is recorded as a problem. run_import_cram
 * writes one transcript per file and a shared golden_cli.toml, and never replaces an existing
 * file.
 */
#include "golden_cli/import_cram.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <variant>

#include "golden_cli/text_regex.h"

namespace golden_cli {

// The golden_cli.toml written beside imported transcripts; an existing one is compared with this
// text byte for byte and left in place when they differ.
const std::string_view cram_suite_config =
    "# Written by golden_cli import-cram: cram's shell, merged streams and environment.\n"
    "shell = [\"sh\", \"-c\"]\n"
    "merge-stderr = true\n"
    "\n"
    "[env]\n"
    "set = { LANG = \"C\", LC_ALL = \"C\", LANGUAGE = \"C\", TZ = \"GMT\", COLUMNS = \"80\", CDPATH = \"\", "
    "GREP_OPTIONS = \"\", TESTDIR = \"%{cases}\", TESTSHELL = \"sh\" }\n";

namespace {

// cram lines that start with two spaces and then "$ " or "> " are commands or continuations; any
// other line with the two-space indent is output.
constexpr std::string_view command_prefix = "  $ ";
constexpr std::string_view continuation_prefix = "  > ";
constexpr std::string_view indent = "  ";

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// The bytes in the escaped form of `>\` lines.
std::string escaped(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte >= 0x7f) {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

// Any byte outside printable ASCII, tab included, keeps a line out of the plain `>` form.
bool needs_escape(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) return true;
    }
    return false;
}

// A literal expected line, with its line end or without.
std::string literal_line(std::string_view text, bool line_end) {
    if (!line_end || needs_escape(text)) return ">\\ " + escaped(text) + (line_end ? "\\n" : "") + "\n";
    // An empty line with its line end is a bare `>`, with no trailing space.
    if (text.empty()) return ">\n";
    return "> " + std::string(text) + "\n";
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of an `(esc)` line, read as Python's escape decoding reads them; none when it fails.
std::optional<std::string> python_unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash at the very end of the text cannot be read, so the whole line fails.
        if (++i == text.size()) return std::nullopt;
        const char c = text[i];
        switch (c) {
            case '\\': out += '\\'; break;
            case '\'': out += '\''; break;
            case '"': out += '"'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            // \x needs exactly two hex digits, so \x41 adds byte 65; anything shorter fails the
            // whole line.
            case 'x': {
                const int high = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
                const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
                if (high < 0 || low < 0) return std::nullopt;
                out += static_cast<char>(high * 16 + low);
                i += 2;
                break;
            }
            default:
                // Reads up to three octal digits, for example \101 gives 65. The loop stops one
                // past the last digit, so `i` steps back before the outer ++i; a value above 0xff,
                // such as \777, keeps only its low byte.
                if (c >= '0' && c <= '7') {
                    int value = 0;
                    std::size_t digits = 0;
                    while (digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7') {
                        value = value * 8 + (text[i] - '0');
                        ++i;
                        ++digits;
                    }
                    --i;
                    out += static_cast<char>(value & 0xff);
                } else {
                    // An unknown escape stays as written, backslash included.
                    out += '\\';
                    out += c;
                }
        }
    }
    return out;
}

// A character of a regular expression that stands for itself.
std::string regex_quoted(char c) {
    // Characters that are special in a regular expression get a backslash; letters, digits and the
    // rest stand as they are.
    if (std::string_view("\\.+*?()|[]{}^$").find(c) == std::string_view::npos) return std::string(1, c);
    return std::string("\\") + c;
}

// True when glob[i] starts an escape: a backslash followed by *, ? or \. A final backslash, or one
// before any other character, is literal.
bool glob_escape(std::string_view glob, std::size_t i) {
    return glob[i] == '\\' && i + 1 < glob.size() &&
           std::string_view("*?\\").find(glob[i + 1]) != std::string_view::npos;
}

// cram's glob (`*`, `?`, and `\` before `*`, `?` or `\`; any other `\` is itself) as a regular
// expression.
std::string glob_regex(std::string_view glob) {
    std::string regex;
    // For example `a*b?` gives `a.*b.`, and `\*x` gives `\*x`.
    for (std::size_t i = 0; i < glob.size(); ++i) {
        if (glob_escape(glob, i)) {
            regex += regex_quoted(glob[++i]);
        } else if (glob[i] == '*') {
            regex += ".*";
        } else if (glob[i] == '?') {
            regex += '.';
        } else {
            regex += regex_quoted(glob[i]);
        }
    }
    return regex;
}

// The glob as a `>*` line, or as a `>~` line when it has a `?`, which `>*` cannot say.
std::string glob_line(std::string_view glob) {
    std::string star;
    for (std::size_t i = 0; i < glob.size(); ++i) {
        if (glob_escape(glob, i)) {
            const char next = glob[++i];
            star += next == '?' ? std::string("?") : std::string("\\") + next;
        } else if (glob[i] == '?') {
            // A bare ? has no `>*` form, so the whole line becomes a `>~` regular expression:
            // `a?c` gives `>~ a.c`.
            return ">~ " + glob_regex(glob) + "\n";
        } else {
            // A lone backslash is doubled so that the `>*` line still reads it as itself.
            star += glob[i] == '\\' ? std::string("\\\\") : std::string(1, glob[i]);
        }
    }
    // An empty glob can only match the empty line, so a bare `>` is written.
    if (star.empty()) return ">\n";
    return ">* " + star + "\n";
}

// `line` is the output line's number in the cram file, kept for problem messages.
struct Output {
    std::size_t line = 0;
    std::string text;  // without the indent and the line end
};

// `line` is the number of the `$` line; `outputs` gathers the indented lines that follow it, even
// across prose.
struct Command {
    std::size_t line = 0;
    std::vector<std::string> lines;  // the `$` line's text and its continuations
    std::vector<Output> outputs;
};

// What runs in the shell of one `$` line: one line as it is, several lines (or one, `always`)
// through eval. printf's %b reads `\\` and `\0042` in its single-quoted arguments, so the line has
// no `"` but the pair around `$(...)`, and a heredoc after it is found where the shell finds it.
std::string shell_line(const std::vector<std::string>& lines, bool always) {
    // A single line runs as written; `always` forces eval, which the prelude uses.
    if (lines.size() == 1 && !always) return lines.front();
    std::string out = "eval \"$(printf '%b\\n'";
    for (const auto& line : lines) {
        out += " '";
        for (const char c : line) {
            if (c == '\'') {
                // A single quote closes the quoted argument, adds an escaped quote and reopens it.
                out += "'\\''";
            } else if (c == '\\') {
                out += "\\\\";
            } else if (c == '"') {
                out += "\\0042";
            } else {
                out += c;
            }
        }
        out += '\'';
    }
    return out + ")\"";
}

// The first words of the simple commands of a command text (after `;`, `&`, `|`, `(`, `{`, a line
// end and the keywords that start a body).
std::vector<std::string> first_words(std::string_view text) {
    std::vector<std::string> words;
    bool at_start = true;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Each separator, closing ) and } included, starts a new simple command.
        if (c == ';' || c == '&' || c == '|' || c == '(' || c == '{' || c == '\n' || c == ')' || c == '}') {
            at_start = true;
            ++i;
            continue;
        }
        if (is_blank(c)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !is_blank(text[end]) &&
               std::string_view(";&|(){}\n").find(text[end]) == std::string_view::npos) {
            ++end;
        }
        const std::string word(text.substr(i, end - i));
        if (at_start) {
            words.push_back(word);
            // After a keyword such as `then` or `if`, the next word is a command's first word too.
            // For example, `if cd x; then echo y; fi` yields if, cd, then, echo and fi.
            at_start = word == "then" || word == "do" || word == "else" || word == "!" || word == "if" ||
                       word == "while" || word == "until" || word == "elif" || word == "time";
        }
        i = end;
    }
    return words;
}

// A shell name followed by '=', such as `A_1=x`, but not `1A=x` or `A`.
bool is_assignment(std::string_view word) {
    if (word.empty() || !is_name_start(word.front())) return false;
    std::size_t i = 1;
    while (i < word.size() && is_name_char(word[i])) ++i;
    return i < word.size() && word[i] == '=';
}

// The words of one line as a shell splits them at blanks outside quotes, quotes kept.
std::vector<std::string> line_words(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote == 0 && is_blank(c)) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
            continue;
        }
        in_word = true;
        word += c;
        if (quote == 0 && c == '\\' && i + 1 < line.size()) {
            word += line[++i];
        } else if (quote == 0 && (c == '\'' || c == '"')) {
            quote = c;
        } else if (quote == c) {
            quote = 0;
        } else if (quote == '"' && c == '\\' && i + 1 < line.size()) {
            word += line[++i];
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

// Accepts `function ...`, or a name of letters, digits, '_' and '-' followed by `()` with blanks
// allowed anywhere, such as `f ( )`.
bool is_function_definition(std::string_view line) {
    line = trim(line);
    if (line.starts_with("function ")) return true;
    std::size_t i = 0;
    if (line.empty() || !is_name_start(line.front())) return false;
    while (i < line.size() && (is_name_char(line[i]) || line[i] == '-')) ++i;
    line = trim(line.substr(i));
    return line.starts_with("()") || (line.starts_with("(") && trim(line.substr(1)).starts_with(")"));
}

// none: no session state changes; replayed: run again before each later command; refused: the
// command cannot be converted.
enum class StateKind { none, replayed, refused };

struct State {
    StateKind kind = StateKind::none;
    std::string why;
};

// Whether a command changes the state of cram's one shell session, which golden_cli's separate
// shells do not carry from one `$` line to the next.
State state_of(const std::vector<std::string>& lines) {
    if (is_function_definition(lines.front())) return {StateKind::replayed, "a function definition"};
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    static const std::set<std::string, std::less<>> replayable = {"cd", "export", "unset", "set"};
    static const std::set<std::string, std::less<>> refused = {
        "alias", "unalias",  ".",     "source",  "exec",    "exit", "trap",   "umask", "shopt",  "pushd",
        "popd",  "readonly", "local", "declare", "typeset", "hash", "ulimit", "shift", "setopt", "enable"};
    const std::vector<std::string> words = first_words(text);
    // one_simple holds only for a single command on one line with no separators, redirections,
    // backticks or command substitution; only such a command may be replayed.
    bool one_simple = words.size() == 1 && lines.size() == 1;
    for (const char c : std::string_view(";&|<>`\n")) {
        if (lines.front().find(c) != std::string::npos) one_simple = false;
    }
    if (lines.front().find("$(") != std::string::npos) one_simple = false;
    // A leading `(` runs in a subshell, whose changes do not outlast it, so nothing is tracked;
    // `((` is arithmetic, not a subshell.
    const bool subshell = trim(lines.front()).starts_with("(") && !trim(lines.front()).starts_with("((");
    if (subshell) return {};
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // An assignment counts only when every word of a one-line command is one: `A=1 B=2`
        // qualifies, but `A=1 cmd`, which sets A for cmd alone, does not.
        bool assignment_alone = is_assignment(word) && lines.size() == 1;
        for (const auto& line_word : line_words(lines.front())) {
            assignment_alone = assignment_alone && is_assignment(line_word);
        }
        // Refused words are checked first, over every first word: `cd x` alone is replayed, while
        // `cd x && ls` is refused as a compound command.
        if (refused.contains(word)) {
            return {StateKind::refused, "`" + word + "` changes the state of cram's one shell session"};
        }
        if (replayable.contains(word) || assignment_alone) {
            if (one_simple) return {StateKind::replayed, "`" + word + "`"};
            return {StateKind::refused,
                    "`" + word + "` changes the state of cram's one shell session, inside a compound command"};
        }
    }
    return {};
}

// Accepts only letters, digits, '_', '.', '-' and '+', so the name can be put into a command
// unquoted.
bool is_safe_file_name(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        if (!is_name_char(c) && c != '.' && c != '-' && c != '+') return false;
    }
    return true;
}

// `$TESTFILE` and `${TESTFILE}` replaced by the file's name.
std::string with_test_file(std::string_view line, std::string_view file_name) {
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line.substr(i).starts_with("${TESTFILE}")) {
            out += file_name;
            // 11 and 9 are the lengths of `${TESTFILE}` and `$TESTFILE`. The bare form matches
            // only when no name character follows, so `$TESTFILES` stays as it is.
            i += 11;
        } else if (line.substr(i).starts_with("$TESTFILE") && (i + 9 == line.size() || !is_name_char(line[i + 9]))) {
            out += file_name;
            i += 9;
        } else {
            out += line[i++];
        }
    }
    return out;
}

std::string problem(std::size_t line, std::string_view what) {
    // problem(12, "x") gives "12: not converted: x"; run_import_cram puts the file's name and ':'
    // in front.
    return std::to_string(line) + ": not converted: " + std::string(what);
}

std::string regex_quoted(std::string_view text) {
    std::string out;
    for (const char c : text) out += regex_quoted(c);
    return out;
}

// A `>~` line for `regex`, or for it or the line as written when `regex` does not match that text:
// cram compares each expected line as written before it reads its annotation.
std::string regex_or_literal(std::string_view regex, std::string_view written) {
    const auto compiled = TextRegex::compile(regex);
    if (compiled && compiled->matches_whole(written)) return ">~ " + std::string(regex) + "\n";
    // When the pattern does not match the written text, or does not compile, an alternation also
    // accepts that text literally. For example, `[0-9]+` with `12 (re)` gives `>~ (?:[0-9]+)|12
    // \(re\)`.
    return ">~ (?:" + std::string(regex) + ")|" + regex_quoted(written) + "\n";
}

// The expected line of one output line of cram.
std::string expected_line(const Output& output, std::vector<std::string>& problems) {
    std::string_view text = output.text;
    // The 6 characters removed are the ` (esc)` suffix; the rest is Python-escaped bytes.
    if (ends_with(text, " (esc)")) {
        const auto bytes = python_unescaped(text.substr(0, text.size() - 6));
        if (!bytes) {
            problems.push_back(problem(output.line, "an (esc) line that is not a valid escaped text"));
            return literal_line(text, true);
        }
        std::string_view value = *bytes;
        // The decoded value can itself end in ` (no-eol)`, whose 9 characters are dropped along
        // with the line end.
        if (ends_with(value, " (no-eol)")) return literal_line(value.substr(0, value.size() - 9), false);
        // Printed text that needs no escape matches too, and cram also reads a printed " (esc)" line.
        if (!needs_escape(value) && value.find('\\') == std::string_view::npos && TextRegex::available()) {
            return ">~ " + regex_quoted(value) + "(?: \\(esc\\))?\n";
        }
        return literal_line(value, true);
    }
    if (ends_with(text, " (no-eol)")) return literal_line(text.substr(0, text.size() - 9), false);
    const bool re = ends_with(text, " (re)");
    const bool glob = ends_with(text, " (glob)");
    if (!re && !glob) return literal_line(text, true);
    if (!TextRegex::available()) {
        problems.push_back(problem(output.line, "regular-expression lines are not available in this build"));
        return literal_line(text, true);
    }
    // The 7 characters are ` (glob)`. The `>*` or `>~` form is used only if its regex also matches
    // the written line, since cram compares each line as written first.
    if (glob) {
        std::string line = glob_line(text.substr(0, text.size() - 7));
        const std::string regex = glob_regex(text.substr(0, text.size() - 7));
        const auto compiled = TextRegex::compile(regex);
        if (compiled && compiled->matches_whole(text)) return line;
        return regex_or_literal(regex, text);
    }
    // The 5 characters are ` (re)`. An empty pattern is passed as the empty group `(?:)` so that
    // the `>~` line is not blank.
    const std::string_view pattern = text.substr(0, text.size() - 5);
    auto compiled = TextRegex::compile(pattern);
    if (!compiled) {
        problems.push_back(problem(output.line, "an (re) line that RE2 does not read (" + compiled.error().message() +
                                                    "); written as the literal line, which is all cram matches "
                                                    "when Python does not read it either"));
        return literal_line(text, true);
    }
    return regex_or_literal(pattern.empty() ? std::string_view("(?:)") : pattern, text);
}

// An exit code line `[N]`, N from 1: its value.
std::optional<int> exit_code_of(std::string_view text) {
    // `[1]` gives 1, while `[0]`, `[01]`, `[-1]` and `[x]` are not exit lines and stay output.
    if (text.size() < 3 || text.front() != '[' || text.back() != ']') return std::nullopt;
    const std::string_view digits = text.substr(1, text.size() - 2);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value <= 0 || digits.front() == '0') {
        return std::nullopt;
    }
    return value;
}

}  // namespace

CramConversion convert_cram(std::string_view text, std::string_view file_name) {
    CramConversion result;
    // The file as blocks: comments (prose) and commands, in order.
    struct Block {
        std::optional<std::string> comment;
        Command command;
    };
    std::vector<Block> blocks;
    std::size_t number = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t end = text.find('\n', position);
        const bool line_end = end != std::string_view::npos;
        std::string_view line = text.substr(position, line_end ? end - position : std::string_view::npos);
        // A final line without a line end is still read; lines are numbered from 1 for problem
        // messages.
        position = line_end ? end + 1 : text.size();
        ++number;
        // A trailing carriage return is dropped, so CRLF files read like LF ones.
        if (ends_with(line, "\r")) line.remove_suffix(1);
        // `open` is the last block only when that block is a command; a prose line in between
        // closes it to continuations.
        Command* open = blocks.empty() || blocks.back().comment ? nullptr : &blocks.back().command;
        if (line.starts_with(command_prefix)) {
            Block block;
            block.command.line = number;
            block.command.lines.emplace_back(line.substr(command_prefix.size()));
            blocks.push_back(std::move(block));
        } else if (line.starts_with(continuation_prefix)) {
            // A continuation after output lines has no command left to extend, so it is reported
            // and dropped.
            if (open == nullptr || !open->outputs.empty()) {
                result.problems.push_back(problem(number, "a continuation line (>) that follows no command line"));
                continue;
            }
            open->lines.emplace_back(line.substr(continuation_prefix.size()));
        } else if (line.starts_with(indent)) {
            Command* owner = open;
            if (owner == nullptr) {
                // Prose may stand between a command and its output lines.
                for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
                    if (!it->comment) {
                        owner = &it->command;
                        break;
                    }
                }
            }
            if (owner == nullptr) {
                result.problems.push_back(problem(number, "an output line before any command"));
                continue;
            }
            owner->outputs.push_back({number, std::string(line.substr(indent.size()))});
        } else {
            Block block;
            // A non-indented line becomes a `# ` comment; an empty one stays an empty line.
            block.comment = line.empty() ? std::string() : "# " + std::string(line);
            blocks.push_back(std::move(block));
        }
    }

    std::string body;
    std::string marks;
    std::vector<std::string> prelude;
    bool any_command = false;
    for (auto& block : blocks) {
        if (block.comment) {
            body += *block.comment + "\n";
            continue;
        }
        Command& command = block.command;
        const bool first_command = !any_command;
        any_command = true;
        std::optional<int> exit_code;
        if (!command.outputs.empty()) {
            // A final `[N]` output line is cram's exit status; it is taken off the outputs and
            // written as a `?` line.
            exit_code = exit_code_of(command.outputs.back().text);
            if (exit_code) command.outputs.pop_back();
        }
        bool refused = false;
        // Lines are changed in place, so the `$TESTFILE` replacement also shows in a commented-out
        // refused command.
        for (auto& line : command.lines) {
            if (line.find("%{") != std::string::npos) {
                result.problems.push_back(
                    problem(command.line, "a command with %{, which golden_cli reads as a placeholder"));
                refused = true;
            }
            if (line.find("TESTFILE") != std::string::npos) {
                if (!is_safe_file_name(file_name)) {
                    result.problems.push_back(problem(command.line, "$TESTFILE, with a file name that needs quoting"));
                    refused = true;
                }
                line = with_test_file(line, file_name);
            }
        }
        // Used only for the comment written when the command is refused.
        const std::string joined = shell_line(command.lines, false);
        // A lone `exit 80` as the first command marks the whole file ignored; later in the file it
        // cannot be expressed and is refused.
        if (trim(command.lines.front()) == "exit 80" && command.lines.size() == 1) {
            if (first_command) {
                marks += "%ignore cram skips this file (exit 80)\n";
                body += "# cram: $ exit 80\n";
                continue;
            }
            result.problems.push_back(problem(command.line, "exit 80 after other commands: cram skips the file then"));
            refused = true;
        }
        // A command already refused is not checked for state, so it never joins the prelude.
        const State state = refused ? State{} : state_of(command.lines);
        if (state.kind == StateKind::refused) {
            result.problems.push_back(problem(command.line, state.why));
            refused = true;
        } else if (state.kind == StateKind::replayed && (!command.outputs.empty() || exit_code)) {
            result.problems.push_back(problem(
                command.line, state.why + " that prints or fails: it cannot be run again before later commands"));
            refused = true;
        }
        bool heredoc = false;
        for (const auto& line : command.lines) heredoc = heredoc || line.find("<<") != std::string::npos;
        if (!refused && heredoc && state.kind == StateKind::replayed) {
            result.problems.push_back(problem(command.line, "a heredoc in a command that sets state of the session"));
            refused = true;
        }
        // Refused commands stay in the transcript as comments, together with their output lines.
        if (refused) {
            body += "# not converted: $ " + joined + "\n";
            for (const auto& output : command.outputs) body += "#   " + output.text + "\n";
            continue;
        }
        // The state of earlier commands first, in the same shell.
        body += "$ " + (prelude.empty() ? std::string() : shell_line(prelude, true) + "; ");
        // With a heredoc the lines are written one per transcript line, as cram had them, rather
        // than through eval.
        if (heredoc) {
            body += command.lines.front() + "\n";
            for (std::size_t i = 1; i < command.lines.size(); ++i) body += command.lines[i] + "\n";
        } else {
            body += shell_line(command.lines, false) + "\n";
        }
        for (const auto& output : command.outputs) body += expected_line(output, result.problems);
        if (exit_code) body += "? " + std::to_string(*exit_code) + "\n";
        // A replayed command joins the prelude only after its own `$` line, so it runs before
        // later commands and not twice before itself.
        if (state.kind == StateKind::replayed) {
            prelude.insert(prelude.end(), command.lines.begin(), command.lines.end());
        }
    }
    // A file with no commands at all is marked ignored.
    if (!any_command) marks += "%ignore cram reports a file without commands as empty\n";
    // The header naming the file comes first, then any %ignore marks, then the body.
    result.transcript =
        "# Imported from the cram file " + std::string(file_name) + " by golden_cli import-cram.\n" + marks + body;
    return result;
}

namespace {

int usage(std::string_view message) {
    // Status 2 marks a usage error, while failures on files give 1.
    std::fprintf(stderr, "error: %.*s\nusage: golden_cli import-cram FILE.t... --to DIR\n",
                 static_cast<int>(message.size()), message.data());
    return 2;
}

std::optional<std::string> read_whole(const std::filesystem::path& path) {
    // Binary mode keeps the bytes, carriage returns included. The result is none when the file
    // cannot be opened or the read fails.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

bool write_new(const std::filesystem::path& path, std::string_view text) {
    // The stream creates or truncates the file; callers check beforehand that nothing is at the
    // path. True only when both the write and the close succeeded.
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return !out.fail();
}

}  // namespace

int run_import_cram(std::span<const std::string> arguments) {
    std::vector<std::string> files;
    std::optional<std::string> to;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--to") {
            if (i + 1 == arguments.size()) return usage("--to needs a directory");
            to = arguments[++i];
        } else if (argument.starts_with("--to=")) {
            to = argument.substr(5);
        } else if (argument.starts_with("-") && argument != "-") {
            return usage("unknown option " + argument);
        } else {
            files.push_back(argument);
        }
    }
    if (!to || to->empty()) return usage("no directory: --to DIR names where the transcripts go");
    if (files.empty()) return usage("no cram file to import");

    namespace fs = std::filesystem;
    const fs::path directory(*to);
    std::error_code error;
    // create_directories succeeds on an existing directory; is_directory also catches a path that
    // exists but is not a directory.
    fs::create_directories(directory, error);
    if (error || !fs::is_directory(directory)) {
        std::fprintf(stderr, "error: %s: cannot make the directory\n", to->c_str());
        return 1;
    }
    int status = 0;
    const fs::path config = directory / "golden_cli.toml";
    // symlink_status makes even a dangling link count as existing. An existing config is never
    // overwritten; a different one is reported and the import goes on with status 1.
    if (fs::exists(fs::symlink_status(config))) {
        const auto existing = read_whole(config);
        if (!existing || *existing != cram_suite_config) {
            std::fprintf(stderr, "error: %s exists and differs from the one import-cram writes; not replaced\n",
                         config.string().c_str());
            status = 1;
        }
    } else if (!write_new(config, cram_suite_config)) {
        std::fprintf(stderr, "error: %s: cannot write it\n", config.string().c_str());
        return 1;
    }
    std::set<std::string> written;
    for (const auto& file : files) {
        const fs::path source(file);
        const auto text = read_whole(source);
        if (!text) {
            std::fprintf(stderr, "error: %s: cannot read it\n", file.c_str());
            status = 1;
            continue;
        }
        const std::string name = source.filename().string();
        // `x.t` gives the stem `x`; a name without the suffix, or one that is just `.t`, is kept
        // whole, as in `.t.transcript`.
        const std::string stem = name.size() > 2 && name.ends_with(".t") ? name.substr(0, name.size() - 2) : name;
        const fs::path target = directory / (stem + ".transcript");
        // Two inputs with the same file name map to one target; the second one is refused rather
        // than replacing the first.
        if (written.contains(stem) || fs::exists(fs::symlink_status(target))) {
            std::fprintf(stderr, "error: %s: %s exists; not replaced\n", file.c_str(), target.string().c_str());
            status = 1;
            continue;
        }
        const CramConversion conversion = convert_cram(*text, name);
        for (const auto& line : conversion.problems) {
            std::fprintf(stderr, "%s:%s\n", file.c_str(), line.c_str());
        }
        // Problems set the status to 1, but the transcript is still written, with refused commands
        // commented out.
        if (!conversion.problems.empty()) status = 1;
        if (!write_new(target, conversion.transcript)) {
            std::fprintf(stderr, "error: %s: cannot write it\n", target.string().c_str());
            status = 1;
            continue;
        }
        written.insert(stem);
    }
    // 0 only when the config was usable and every file was read, converted without problems and
    // written.
    return status;
}

}  // namespace golden_cli
