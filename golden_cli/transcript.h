// A transcript: one case of golden_cli, read from a text file. It holds commands run in order in
// the case's own temporary home, each with its standard input and what its standard output,
// standard error and exit code should be, around comments and marks that are kept as written.
// The README describes the format; this header is its one model.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "golden_cli/conditions.h"
#include "harness/expected.h"

namespace golden_cli {

// The configuration file of a directory of transcripts (suite_config.h), named in messages here.
inline constexpr std::string_view config_file_name = "golden_cli.toml";

// A place in a transcript: line and column from 1, the column counted in bytes.
struct TextPosition {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

// Where in the transcript the error of parse_transcript() lies: the line of its place, and the
// column one past its byte offset.
TextPosition position_of(const harness::Error& error);

// One expected piece of an output stream, in the order written.
enum class ExpectedKind {
    Line,      // one line, its text as written (the line end is implied)
    Pattern,   // one line whose `*` match any run of characters within the line
    Regex,     // one line matched whole by a regular expression (`>~`)
    AnyLines,  // any number of whole lines, none included
    Bytes,     // exactly these bytes, written with escapes; no line end is implied
    File,      // exactly the bytes of a file beside the transcript; `text` is its relative path
};

struct ExpectedPiece {
    ExpectedKind kind = ExpectedKind::Line;
    // Line, Pattern and Regex: as written, without the line end; Bytes: the bytes it stands for; File: the
    // path; AnyLines: empty.
    std::string text;
    std::uint32_t line = 0;  // its line in the transcript
};

// What one command reads on standard input: none (closed at once) when it has no `<` line, bytes
// (`%{...}` not yet substituted in the text of `<` lines), or a file beside the transcript (its
// relative path).
struct InputFile {
    std::string path;
};
using StandardInput = std::variant<std::monostate, std::string, InputFile>;

// One line of standard input behind a std::string StandardInput, in order: the text of a `< text`
// line with its line end, whose `%{...}` placeholders are to be substituted, or the bytes of a `<\`
// line, which never are. The std::string holds them all joined, with nothing substituted.
struct InputPiece {
    std::string bytes;
    bool substituted = false;
};

struct TranscriptCommand {
    TextPosition at;                                               // the command line's first byte
    std::string text;                                              // the command as written, without its mark
    std::vector<std::pair<std::string, std::string>> environment;  // NAME=value words before the program
    std::vector<std::string> words;  // the program and its arguments, quotes removed, substitutions not applied
    // Run in the case's shell: `words` is empty and the shell gets `script`, the command as written
    // and the lines of its heredocs, each with a line end but the last.
    bool shell = false;
    std::string script;
    std::uint32_t script_last_line = 0;  // the last line of its heredocs; 0 when it has none
    StandardInput standard_input;
    std::vector<InputPiece> input_pieces;  // empty unless standard_input holds bytes
    std::vector<ExpectedPiece> standard_output;
    std::vector<ExpectedPiece> standard_error;
    std::int32_t exit_code = 0;        // 0 when the transcript gives none
    std::uint32_t exit_code_line = 0;  // its line, 0 when absent
    std::uint32_t first_line = 0;      // the lines this command's block covers, marks of its input and
    std::uint32_t last_line = 0;       // expectations included, comments after its last expectation not
};

// Marks that apply to the whole case.
struct TranscriptMarks {
    bool ignore = false;
    std::optional<std::string> ignore_reason;
    bool should_fail = false;                            // %should-fail: the case passes by failing
    std::optional<std::string> should_fail_text;         // the text its failure must hold
    std::optional<std::chrono::nanoseconds> time_limit;  // for each command of the case
    // %shell: the commands run in a shell; the words of the mark, empty for the configured one.
    std::optional<std::vector<std::string>> shell;
    bool merge_stderr = false;    // %merge-stderr: standard error goes to standard output
    Conditions conditions;        // %requires, %platform, %env
    bool bless_out_tree = false;  // %bless-out-tree: bless adds every file of the home to <name>.out/
};

// What the configuration of the transcript's directory decides about reading it: every command
// runs in a shell (its `shell` key), or standard error is merged into standard output (its
// `merge-stderr` key). The marks %shell and %merge-stderr decide the same for one transcript.
struct ParseOptions {
    bool shell = false;
    bool merge_stderr = false;
};

struct Transcript {
    TranscriptMarks marks;
    std::vector<TranscriptCommand> commands;
    // The file's lines without line ends, for bless to rewrite in place; the first keeps a UTF-8
    // byte-order mark that the file begins with.
    std::vector<std::string> lines;
    // The line end bless writes after each line: that of the file's first line, "\r\n" or "\n"
    // (a line whose text ends with a CR of its own does not count).
    std::string line_end = "\n";
    bool ends_with_line_end = true;  // false when the file's last line has no LF (a CR there is dropped)
};

// The bytes a command reads when its standard_input holds bytes: its input pieces joined, each
// `< text` line passed through `substitute` first.
std::string standard_input_bytes(const TranscriptCommand& command,
                                 const std::function<std::string(std::string_view)>& substitute);

// Reads a transcript from its bytes; the first error when it is not one, placed at the byte where
// something else was expected (position_of), and saying what was expected there ("expected a
// closing single quote", ...); the message holds no position, and the caller puts
// "file:line:column: " before it. Bytes that are not UTF-8 are refused at the first
// of them, and a UTF-8 byte-order mark at the start is passed over (the first line's columns count
// from after it); a NUL byte in a `$` line is refused. Besides the errors the format names, an `@` path
// must be relative and `/`-separated without empty, `.` or `..` components, `\` or `:`, and a time
// limit must be a whole number above zero with its unit (`10s`, `500ms`).
// With a shell, a command line is not split: it and the lines of the heredocs it opens (`<<EOF` or
// `<<-EOF` up to the line `EOF`) are the command's script. With merged streams a `!` line is an error.
harness::Expected<Transcript> parse_transcript(std::string_view bytes, const ParseOptions& options = {});

// "10s" or "500ms": a whole number above zero and its unit; none for other text.
std::optional<std::chrono::nanoseconds> parse_time_limit(std::string_view text);

}  // namespace golden_cli
