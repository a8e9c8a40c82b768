#include "golden_cli/markdown_cases.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "harness/checks.h"
#include "harness/file_io.h"
#include "harness/path_text.h"
#include "harness/text.h"
#include "platform/beneath_path.h"

namespace golden_cli {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_markdown(const std::filesystem::path& file) {
    return file.filename().native().ends_with(std::filesystem::path(markdown_file_extension).native());
}

// A text's lines, each with its line end ("\n" or "\r\n"; none for a last line without one).
struct TextLine {
    std::string_view text;
    std::string_view line_end;
};

std::vector<TextLine> text_lines(std::string_view bytes) {
    std::vector<TextLine> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back({bytes.substr(start), {}});
            break;
        }
        std::size_t text_end = end;
        if (text_end > start && bytes[text_end - 1] == '\r') --text_end;
        lines.push_back({bytes.substr(start, text_end - start), bytes.substr(text_end, end + 1 - text_end)});
        start = end + 1;
    }
    return lines;
}

// What a line of a console block is: a `$` command line, a `? N` exit code line, or output.
bool is_console_command(std::string_view line) { return line == "$" || line.starts_with("$ "); }
bool is_console_exit_code(std::string_view line) {
    return line.starts_with("? ") && harness::parse_i32(line.substr(2)).has_value();
}

bool has_console_command(std::string_view body) {
    const std::vector<TextLine> lines = text_lines(body);
    return std::any_of(lines.begin(), lines.end(), [](const TextLine& line) { return is_console_command(line.text); });
}

// A console block as a transcript, line for line: commands and exit codes stay, every other line
// is a line of expected output.
std::string console_as_transcript(std::string_view body) {
    std::string transcript;
    for (const TextLine& line : text_lines(body)) {
        if (is_console_command(line.text) || is_console_exit_code(line.text)) {
            transcript += line.text;
        } else if (line.text.empty()) {
            transcript += ">";
        } else {
            transcript += "> ";
            transcript += line.text;
        }
        transcript += line.line_end;
    }
    return transcript;
}

// A blessed transcript of a console block back in the block's form, or the problem, as a sentence,
// when a printed line cannot be written there.
struct ConsoleBody {
    std::string body;
    std::string problem;
};

ConsoleBody console_from_transcript(std::string_view transcript) {
    std::string body;
    for (const TextLine& line : text_lines(transcript)) {
        if (line.text.starts_with("$") || line.text.starts_with("?")) {
            body += line.text;
        } else if (line.text == ">") {
        } else if (line.text.starts_with("> ")) {
            const std::string_view text = line.text.substr(2);
            if (is_console_command(text) || is_console_exit_code(text)) {
                return {{},
                        "it printed the line " + harness::quoted_text(text) +
                            ", which a console block reads as a command or an exit code"};
            }
            body += text;
        } else {
            return {{},
                    "it printed what a console block cannot show as text: a line without a line end, a CR or "
                    "other control characters, or bytes that are not UTF-8 (write the block as a transcript block)"};
        }
        body += line.line_end;
    }
    return {std::move(body), {}};
}

// A block name given in an info string: one word of UTF-8 text, without '/' (which would make
// another level of names), and not `.` or `..`.
bool is_block_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           harness::is_valid_utf8(name);
}

std::shared_ptr<const LoadedTranscript> failing_file(TranscriptFile file, const std::string& why) {
    LoadedTranscript loaded = transcript_from_bytes(std::move(file), std::string());
    loaded.content = harness::Error(why);
    return std::make_shared<const LoadedTranscript>(std::move(loaded));
}

using Loaded = std::vector<std::shared_ptr<const LoadedTranscript>>;

// The cases of one Markdown file; the error when one of its blocks has a name that is not one.
harness::Expected<Loaded> markdown_cases(TranscriptFile file, const SuiteConfig& config,
                                         const MarkdownOptions& options) {
    const std::string display = harness::utf8_of(file.file);
    // Looked at before it is opened, and never read with a wait, as a transcript is.
    auto bytes = harness::platform::read_regular_file(file.file, std::numeric_limits<std::size_t>::max());
    if (!bytes) return Loaded{failing_file(file, "cannot read " + display + ": it " + bytes.error().message())};
    auto found = find_code_blocks(*bytes);
    if (!found) {
        return Loaded{failing_file(file, "cannot read the blocks of " + display + ": " + found.error().message())};
    }
    const std::vector<CodeBlock>& blocks = *found;
    const auto lock = std::make_shared<std::mutex>();
    Loaded cases;
    std::size_t number = 0;
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        const CodeBlock& block = blocks[index];
        const std::string_view word = info_word(block.info);
        const bool console = word == "console";
        if (word != "transcript" && !console) continue;
        // Console blocks count whether or not they are cases, so that turning them on renames nothing.
        ++number;
        // The setting turns them on for every file; the key console-blocks for the files it covers.
        if (console && !options.console_blocks && !config.console_blocks.value_or(false)) continue;
        // A console block without a command shows output alone: there is nothing to run.
        if (console && !has_console_command(block.body)) continue;
        std::string name = std::to_string(number);
        if (auto given = info_attribute(block.info, "name")) {
            if (!is_block_name(*given)) {
                return harness::Error("the block on line " + std::to_string(block.fence_line) + " of " +
                                      harness::quoted_text(display) + " is named " + harness::quoted_text(*given) +
                                      "; expected a name of UTF-8 text without / or spaces, other than . and ..");
            }
            name = std::string(*given);
        }
        TranscriptFile case_file{file.name + "/" + name, file.file, {}};
        // A console block shows what a terminal shows: both streams in the order they were written.
        SuiteConfig block_config = config;
        if (console) block_config.merge_stderr = true;
        LoadedTranscript loaded = transcript_from_bytes(
            std::move(case_file), console ? console_as_transcript(block.body) : block.body, std::move(block_config));
        loaded.markdown = MarkdownPlace{block, index, console, lock};
        cases.push_back(std::make_shared<const LoadedTranscript>(std::move(loaded)));
    }
    return cases;
}

// "README.md line 12" for a block, the path alone for a file.
std::string case_origin(const LoadedTranscript& loaded) {
    std::string origin = harness::quoted_text(loaded.display_path);
    if (loaded.markdown) origin += " line " + std::to_string(loaded.markdown->block.fence_line);
    return origin;
}

}  // namespace

std::string_view info_word(std::string_view info) {
    std::size_t start = 0;
    while (start < info.size() && is_blank(info[start])) ++start;
    std::size_t end = start;
    while (end < info.size() && !is_blank(info[end])) ++end;
    return info.substr(start, end - start);
}

std::optional<std::string_view> info_attribute(std::string_view info, std::string_view key) {
    const std::string_view first = info_word(info);
    std::size_t at = static_cast<std::size_t>(first.data() - info.data()) + first.size();
    while (at < info.size()) {
        while (at < info.size() && is_blank(info[at])) ++at;
        std::size_t end = at;
        while (end < info.size() && !is_blank(info[end])) ++end;
        const std::string_view word = info.substr(at, end - at);
        if (word.size() > key.size() && word.starts_with(key) && word[key.size()] == '=') {
            return word.substr(key.size() + 1);
        }
        at = end;
    }
    return std::nullopt;
}

harness::Expected<MarkdownOptions> read_markdown_options(const harness::settings::Lookup& lookup) {
    MarkdownOptions options;
    const auto on = harness::settings::read_switch(console_blocks_setting, lookup(std::string(console_blocks_setting)),
                                                   options.console_blocks);
    if (!on) return on.error();
    options.console_blocks = *on;
    return options;
}

harness::Expected<std::vector<std::shared_ptr<const LoadedTranscript>>> load_cases(std::vector<TranscriptFile> files,
                                                                                   std::vector<SuiteConfig> configs,
                                                                                   const MarkdownOptions& options) {
    Loaded cases;
    configs.resize(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        TranscriptFile& file = files[i];
        if (!is_markdown(file.file)) {
            cases.push_back(
                std::make_shared<const LoadedTranscript>(load_transcript(std::move(file), std::move(configs[i]))));
            continue;
        }
        if (!file.problem.empty()) {
            const std::string problem = file.problem;
            cases.push_back(failing_file(std::move(file), problem));
            continue;
        }
        auto found = markdown_cases(std::move(file), configs[i], options);
        if (!found) return std::move(found).error();
        for (auto& loaded : *found) cases.push_back(std::move(loaded));
    }
    std::stable_sort(cases.begin(), cases.end(),
                     [](const auto& left, const auto& right) { return left->file.name < right->file.name; });
    for (std::size_t i = 1; i < cases.size(); ++i) {
        if (cases[i - 1]->file.name == cases[i]->file.name) {
            return harness::Error("two cases get the name " + harness::quoted_text(cases[i]->file.name) + ": " +
                                  case_origin(*cases[i - 1]) + " and " + case_origin(*cases[i]));
        }
    }
    return cases;
}

void bless_markdown_block(const LoadedTranscript& transcript, std::string_view body, harness::GoldenSuite& suite) {
    const MarkdownPlace& place = *transcript.markdown;
    const CodeBlock& loaded = place.block;
    const harness::SourceLocation location(transcript.display_path.c_str(), loaded.fence_line, loaded.fence_column, "");
    const std::string not_blessed =
        transcript.display_path + ": the block on line " + std::to_string(loaded.fence_line) + " is not blessed: ";
    std::string new_body(body);
    if (place.console) {
        ConsoleBody back = console_from_transcript(body);
        if (!back.problem.empty()) harness::fail(not_blessed + "it is a console block, and " + back.problem, location);
        new_body = std::move(back.body);
    }
    const std::lock_guard lock(*place.file_lock);
    // Read again: another block of the file may have been blessed since the run started.
    auto read = harness::read_file(transcript.file.file);
    if (!read) harness::fail(not_blessed + "the file cannot be read: " + read.error().message(), location);
    ReplacedBody replaced = replace_block_body(harness::as_chars(*read), place.block_index, loaded.body, new_body);
    if (!replaced.problem.empty()) harness::fail(not_blessed + replaced.problem, location);
    suite.bless(transcript.file.file, replaced.markdown, location);
}

}  // namespace golden_cli
