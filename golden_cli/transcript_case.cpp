#include "golden_cli/transcript_case.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "golden_cli/beside_file.h"
#include "golden_cli/case_files.h"
#include "golden_cli/notation.h"
#include "golden_cli/shell_script.h"
#include "golden_cli/placeholders.h"
#include "golden_cli/program_lookup.h"
#include "golden_cli/system_conventions.h"
#include "golden_cli/transcript_check.h"
#include "harness/checks.h"
#include "harness/error.h"
#include "harness/file_io.h"
#include "harness/path_text.h"
#include "harness/process.h"
#include "harness/temp_directory.h"
#include "harness/text.h"

namespace golden_cli {
namespace {

// A place in the transcript as failure reports show it.
harness::SourceLocation transcript_location(const LoadedTranscript& transcript, std::uint32_t line,
                                            std::uint32_t column = 1) {
    return harness::SourceLocation(transcript.display_path.c_str(), line, column, "");
}

// What one command did, or why it did not run or finish.
struct CommandRun {
    // Its outputs, normalised, and its exit code; none when it did not run or its outputs were not kept.
    std::optional<CommandOutcome> outcome;
    // Why it did not run or its outputs were not kept, as a sentence; empty when it ran and they were.
    std::string problem;
    // How it ended when it did not end on its own: "killed by signal 9 (SIGKILL)".
    std::string foreign_end;

    // Whether bless may write what it printed: it ran, finished in time, within the bound, on its own.
    bool blessable() const { return outcome.has_value() && problem.empty() && foreign_end.empty(); }
};

// Sets `name` for the program, in place of a value set before: a command's own HOME= replaces the
// home, and of two words that set one name the later wins, as in a shell.
void set_variable(harness::Command& request, const std::string& name, std::string value) {
    for (auto& [variable, old_value] : request.environment) {
        if (variable == name) {
            old_value = std::move(value);
            return;
        }
    }
    request.environment.emplace_back(name, std::move(value));
}

// The value the program gets for `name` from the command: its home or its own NAME=value words.
std::optional<std::string> variable_of(const harness::Command& request, std::string_view name) {
    for (const auto& [variable, value] : request.environment) {
        if (variable == name) return value;
    }
    return std::nullopt;
}

// The bytes of the file that a File piece names beside the transcript; none when the path is not
// one beside it or the file cannot be read.
FileBytes beside_files(const std::filesystem::path& directory) {
    return [directory](std::string_view relative) -> std::optional<std::string> {
        if (beside_file_problem(relative)) return std::nullopt;
        auto bytes = harness::read_file(beside_file(directory, relative));
        if (!bytes) return std::nullopt;
        return std::string(harness::as_chars(*bytes));
    };
}

// GOLDEN_CLI_ENV, else the key environment, else clean.
EnvironmentMode case_environment_mode(const LoadedTranscript& transcript, const RunContext& context) {
    return context.environment_mode.value_or(transcript.config.environment_mode.value_or(EnvironmentMode::Clean));
}

class CaseRun {
public:
    CaseRun(const LoadedTranscript& transcript, const Transcript& parsed, const RunContext& context,
            const std::filesystem::path& home)
        : transcript_(transcript),
          parsed_(parsed),
          context_(context),
          settings_(context.suite->settings()),
          home_(home),
          program_(context.program ? context.program : transcript.config.program),
          placeholders_(PlaceholderValues{home, transcript.directory, program_}),
          files_(beside_files(transcript.file.file.parent_path())) {}

    CommandRun run(const TranscriptCommand& command) const;
    void bless(std::span<const CommandRun> runs) const;
    void check(std::span<const CommandRun> runs) const;

private:
    // One file of `<name>.out/` against the home's file of that path after the last command.
    struct OutputFile {
        std::string relative;
        std::vector<ExpectedPiece> pieces;
        HomeFile actual;  // normalised as the commands' outputs are
        bool matches = false;
    };
    std::vector<OutputFile> output_files() const;
    // "file help.out/notes.txt", as failures and the diff name it.
    std::string output_file_name(const OutputFile& file) const {
        return "file " + harness::utf8_of(output_directory(transcript_.file.file).filename()) + "/" + file.relative;
    }
    // The name of a golden setting: GOLDEN_CLI_TIMEOUT.
    std::string setting_name(std::string_view rest) const {
        return context_.suite->setup().settings_prefix + std::string(rest);
    }
    // What set the time limit of the case's commands.
    std::string limit_source() const {
        if (parsed_.marks.time_limit) return "%time-limit";
        if (settings_.timeout) return setting_name(harness::golden_settings::timeout);
        return "the key time-limit of " + std::string(config_file_name);
    }

    const LoadedTranscript& transcript_;
    const Transcript& parsed_;
    const RunContext& context_;
    const harness::GoldenSettings& settings_;
    // The shell of the case's commands: the %shell mark's, the configuration's, or the default.
    std::vector<std::string> shell() const {
        if (parsed_.marks.shell && !parsed_.marks.shell->empty()) return *parsed_.marks.shell;
        if (transcript_.config.shell) return *transcript_.config.shell;
        return default_shell();
    }
    EnvironmentMode environment_mode() const { return case_environment_mode(transcript_, context_); }
    std::optional<std::chrono::nanoseconds> time_limit() const {
        if (parsed_.marks.time_limit) return parsed_.marks.time_limit;
        if (settings_.timeout) return settings_.timeout;
        return transcript_.config.time_limit;
    }

    const std::filesystem::path& home_;
    std::optional<std::filesystem::path> program_;
    Placeholders placeholders_;
    FileBytes files_;
};

CommandRun CaseRun::run(const TranscriptCommand& command) const {
    CommandRun run;
    harness::Command request;
    if (environment_mode() == EnvironmentMode::Clean) {
        for (auto& [name, value] : clean_environment(home_ / std::string(temporary_directory_name)))
            set_variable(request, name, std::move(value));
    }
    for (const std::string& variable : home_variables()) set_variable(request, variable, harness::utf8_of(home_));
    for (const auto& [name, value] : transcript_.config.set_environment)
        set_variable(request, name, placeholders_.substitute(value));
    if (transcript_.config.remove_environment) {
        for (const std::string& name : *transcript_.config.remove_environment) {
            std::erase_if(request.environment, [&name](const auto& entry) { return entry.first == name; });
            request.unset_environment.push_back(name);
        }
    }
    for (const auto& [name, value] : command.environment) set_variable(request, name, placeholders_.substitute(value));
    // The word that chooses the program, as written: the shell's first or the command's own.
    std::string first_word;
    if (command.shell) {
        request.arguments = shell();
        first_word = request.arguments.front();
        const ShellQuoting quoting = quoting_of(request.arguments.front());
        request.arguments.push_back(
            substitute_for_shell(command.script, PlaceholderValues{home_, transcript_.directory, program_}, quoting));
    } else {
        for (const std::string& word : command.words) request.arguments.push_back(placeholders_.substitute(word));
        first_word = command.words.front();
    }
    request.working_directory = home_;
    request.output_limit = settings_.max_output;
    request.time_limit = time_limit();
    request.merge_stderr = parsed_.marks.merge_stderr || transcript_.config.merge_stderr.value_or(false);

    ProgramSearch search;
    search.program_under_test = program_;
    if (auto path = variable_of(request, "PATH")) {
        search.path_list = harness::path_from_utf8(*path);
    } else {
        search.path_list = context_.environment("PATH").path();
    }
    search.pathext = variable_of(request, "PATHEXT").value_or(context_.environment("PATHEXT").value_or(std::string()));
    auto program = choose_program(first_word, request.arguments.front(), search);
    if (auto* problem = std::get_if<std::string>(&program)) {
        run.problem = "cannot run it: " + *problem;
        return run;
    }
    request.program = std::get<std::filesystem::path>(std::move(program));

    if (std::holds_alternative<std::string>(command.standard_input)) {
        request.standard_input =
            standard_input_bytes(command, [this](std::string_view text) { return placeholders_.substitute(text); });
    } else if (const auto* file = std::get_if<InputFile>(&command.standard_input)) {
        if (auto problem = beside_file_problem(file->path)) {
            run.problem = "cannot read its standard input: " + *problem;
            return run;
        }
        const std::filesystem::path input = beside_file(transcript_.file.file.parent_path(), file->path);
        auto bytes = harness::read_file(input);
        if (!bytes) {
            run.problem =
                "cannot read its standard input " + harness::quoted_path(input) + ": " + bytes.error().message();
            return run;
        }
        request.standard_input = std::string(harness::as_chars(*bytes));
    }

    auto result = harness::run_command(request);
    if (!result) {
        run.problem = "cannot start " + harness::quoted_path(request.program) + ": " + result.error().message();
        return run;
    }
    if (result->timed_out) {
        run.problem = "it did not finish within the time limit of " +
                      harness::seconds_text(request.time_limit.value_or(std::chrono::nanoseconds{0})) + " (" +
                      limit_source() + "); it was ended with every process it started";
        return run;
    }
    if (result->stdout_over_limit || result->stderr_over_limit) {
        const std::string streams = result->stdout_over_limit && result->stderr_over_limit
                                        ? "standard output and standard error"
                                    : result->stdout_over_limit ? "standard output"
                                                                : "standard error";
        run.problem = "its " + streams + " passed the bound of " + std::to_string(request.output_limit) +
                      " bytes per stream (" + setting_name(harness::golden_settings::max_output) +
                      "); it was read to its end but not kept";
        return run;
    }
    CommandOutcome outcome;
    outcome.standard_output = placeholders_.normalise(harness::as_chars(result->stdout_bytes));
    outcome.standard_error = placeholders_.normalise(harness::as_chars(result->stderr_bytes));
    outcome.exit_code = harness::golden_exit_code(result->status);
    if (!harness::ended_on_its_own(outcome.exit_code)) run.foreign_end = result->status.text();
    run.outcome = std::move(outcome);
    return run;
}

std::vector<CaseRun::OutputFile> CaseRun::output_files() const {
    const std::filesystem::path directory = output_directory(transcript_.file.file);
    auto listed = expected_files(directory);
    if (auto* problem = std::get_if<std::string>(&listed)) harness::fail(*problem, transcript_location(transcript_, 1));
    std::vector<OutputFile> files;
    for (const std::string& relative : std::get<std::vector<std::string>>(listed)) {
        OutputFile file;
        file.relative = relative;
        auto expected = harness::read_file(directory / harness::path_from_utf8(relative));
        if (!expected) {
            harness::fail("cannot read " + harness::quoted_path(directory / harness::path_from_utf8(relative)) + ": " +
                              expected.error().message(),
                          transcript_location(transcript_, 1));
        }
        file.pieces = expected_file_pieces(harness::as_chars(*expected));
        file.actual = home_file(home_, relative, settings_.max_output);
        if (file.actual.bytes) {
            file.actual.bytes = placeholders_.normalise(*file.actual.bytes);
            file.matches = stream_matches(file.pieces, *file.actual.bytes, files_);
        }
        files.push_back(std::move(file));
    }
    return files;
}

void CaseRun::bless(std::span<const CommandRun> runs) const {
    std::vector<CommandOutcome> outcomes;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const CommandRun& run = runs[i];
        if (!run.blessable()) {
            const TranscriptCommand& command = parsed_.commands[i];
            harness::fail(transcript_.display_path + " is not blessed: the command on line " +
                              std::to_string(command.at.line) + ", $ " + command.text + ": " +
                              (run.problem.empty() ? "it was " + run.foreign_end : run.problem),
                          transcript_location(transcript_, command.at.line, command.at.column));
        }
        outcomes.push_back(*run.outcome);
    }
    const BlessedTranscript blessed = bless_transcript(parsed_, outcomes, files_);
    const std::filesystem::path directory = transcript_.file.file.parent_path();
    for (const auto& [relative, bytes] : blessed.files) {
        const auto location = transcript_location(transcript_, 1);
        if (auto problem = beside_file_problem(relative)) {
            harness::fail(transcript_.display_path + " is not blessed: " + *problem, location);
        }
        if (files_(relative) != bytes) context_.suite->bless(beside_file(directory, relative), bytes, location);
    }
    if (blessed.text != transcript_.bytes) {
        context_.suite->bless(transcript_.file.file, blessed.text, transcript_location(transcript_, 1));
    }
    // Each file of `<name>.out/` that changed is rewritten as a stream is: its wildcard lines that
    // still match stay.
    for (const OutputFile& file : output_files()) {
        if (file.matches) continue;
        const auto location = transcript_location(transcript_, 1);
        if (!file.actual.bytes) {
            harness::fail(transcript_.display_path + " is not blessed: " + output_file_name(file) + " " +
                              file.actual.problem + " in the home",
                          location);
        }
        std::string notation = "$ file\n";
        for (const ExpectedPiece& piece : file.pieces) notation += written_piece('>', piece) + "\n";
        const auto as_transcript = parse_transcript(notation);
        const Transcript& stream = std::get<Transcript>(as_transcript);
        const CommandOutcome outcome{*file.actual.bytes, "", 0};
        const auto rewritten = parse_transcript(bless_transcript(stream, std::span(&outcome, 1), files_).text);
        const Transcript& blessed_stream = std::get<Transcript>(rewritten);
        context_.suite->bless(output_directory(transcript_.file.file) / harness::path_from_utf8(file.relative),
                              expected_file_bytes(blessed_stream.commands.front().standard_output), location);
    }
}

void CaseRun::check(std::span<const CommandRun> runs) const {
    std::string message;
    std::optional<harness::SourceLocation> first;
    std::size_t failed = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const CommandRun& run = runs[i];
        const TranscriptCommand& command = parsed_.commands[i];
        const bool matches = run.problem.empty() && command_matches(command, *run.outcome, files_);
        if (matches && run.foreign_end.empty()) continue;
        ++failed;
        if (!first) first = transcript_location(transcript_, command.at.line, command.at.column);
        // "line N: what went wrong", then the command as written or its diff, which starts with it.
        if (!message.empty()) message += "\n\n";
        message += "line " + std::to_string(command.at.line) + ":";
        if (!run.problem.empty()) {
            message += " " + run.problem + "\n$ " + command.text;
            continue;
        }
        if (!run.foreign_end.empty()) message += " it was " + run.foreign_end;
        if (matches) {
            message += "\n$ " + command.text;
        } else if (settings_.diff) {
            message += "\n" + command_diff(command, *run.outcome, files_);
        } else {
            message += std::string(run.foreign_end.empty() ? "" : ";") +
                       " what it printed or its exit code differs from the transcript\n$ " + command.text;
        }
    }
    const std::size_t failed_commands = failed;
    const std::vector<OutputFile> files = output_files();
    for (const OutputFile& file : files) {
        if (file.matches) continue;
        ++failed;
        if (!message.empty()) message += "\n\n";
        if (!file.actual.bytes) {
            message += output_file_name(file) + ": it " + file.actual.problem + " in the home";
            if (file.actual.problem.find("larger") != std::string::npos)
                message += " (" + setting_name(harness::golden_settings::max_output) + ")";
            continue;
        }
        message += output_file_name(file) + ":";
        if (settings_.diff) {
            TranscriptCommand as_command;
            as_command.text = file.relative;
            as_command.standard_output = file.pieces;
            const std::string diff = command_diff(as_command, CommandOutcome{*file.actual.bytes, "", 0}, files_);
            // The diff's first line is its command line: the file is named above it instead.
            const std::size_t first_end = diff.find('\n');
            message += first_end == std::string::npos ? std::string() : diff.substr(first_end);
        } else {
            message += " what the home holds differs";
        }
    }
    if (failed == 0) return;
    if (!first) first = transcript_location(transcript_, 1);
    std::string head;
    if (failed_commands > 0 || files.empty()) {
        head = std::to_string(failed_commands) + " of " + std::to_string(runs.size()) + " command" +
               (runs.size() == 1 ? "" : "s") + " of " + transcript_.display_path +
               " did not go as the transcript says\n";
    }
    if (failed > failed_commands) {
        head += std::to_string(failed - failed_commands) + " of " + std::to_string(files.size()) + " file" +
                (files.size() == 1 ? "" : "s") + " of " + harness::utf8_of(output_directory(transcript_.file.file)) +
                " are not in the home as written after the last command\n";
    }
    harness::fail(head + message, *first);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> clean_environment(const std::filesystem::path& temporary) {
    const std::string directory = harness::utf8_of(temporary);
    return {{"LC_ALL", "C"},   {"LANG", "C"},         {"LANGUAGE", "C"},  {"TZ", "UTC"},
            {"COLUMNS", "80"}, {"TMPDIR", directory}, {"TMP", directory}, {"TEMP", directory}};
}

LoadedTranscript load_transcript(TranscriptFile file, SuiteConfig config) {
    LoadedTranscript loaded;
    loaded.config = std::move(config);
    loaded.display_path = harness::utf8_of(file.file);
    std::error_code error;
    loaded.directory = std::filesystem::absolute(file.file.parent_path(), error);
    if (error) loaded.directory = file.file.parent_path();
    auto bytes = harness::read_file(file.file);
    if (!bytes) {
        loaded.content = "cannot read " + loaded.display_path + ": " + bytes.error().message();
    } else {
        loaded.bytes = std::string(harness::as_chars(*bytes));
        ParseOptions options;
        options.shell = loaded.config.shell.has_value();
        options.merge_stderr = loaded.config.merge_stderr.value_or(false);
        auto parsed = parse_transcript(loaded.bytes, options);
        if (auto* transcript = std::get_if<Transcript>(&parsed)) {
            loaded.content = std::move(*transcript);
        } else {
            loaded.content = std::get<ParseError>(std::move(parsed));
        }
    }
    loaded.file = std::move(file);
    return loaded;
}

harness::CaseDescription transcript_case_description(const LoadedTranscript& transcript,
                                                     const harness::settings::Lookup& environment) {
    harness::CaseDescription description;
    description.name = transcript.file.name;
    description.source_path = transcript.display_path;
    description.line = 1;
    description.column = 1;
    description.kind = harness::CaseKind::Integration;
    if (const auto* parsed = std::get_if<Transcript>(&transcript.content)) {
        description.ignore = parsed->marks.ignore;
        description.ignore_message = parsed->marks.ignore_reason;
        // The configuration's conditions first, then the transcript's own.
        std::optional<std::string> unmet = unmet_condition(transcript.config.conditions(), environment);
        if (!unmet) unmet = unmet_condition(parsed->marks.conditions, environment);
        if (unmet && !description.ignore) {
            description.ignore = true;
            description.ignore_message = std::move(unmet);
        }
        if (parsed->marks.should_fail_text) {
            description.should_fail = harness::ShouldFail::YesWithText;
            description.should_fail_text = *parsed->marks.should_fail_text;
        } else if (parsed->marks.should_fail) {
            description.should_fail = harness::ShouldFail::Yes;
        }
    }
    return description;
}

namespace {

// Fills the home before the first command: the fixture directory, then `<name>.in/`, and the
// clean environment's directory of temporary files.
void prepare_home(const LoadedTranscript& transcript, const RunContext& context, const std::filesystem::path& home) {
    const auto location = transcript_location(transcript, 1);
    if (const auto& fixtures = transcript.config.fixtures) {
        if (auto problem = copy_tree(*fixtures, home)) {
            harness::fail("cannot copy the fixture directory (the key fixtures of " + std::string(config_file_name) +
                              ") into the case's home: " + *problem,
                          location);
        }
    }
    const std::filesystem::path inputs = input_directory(transcript.file.file);
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(inputs, error))) {
        if (auto problem = copy_tree(inputs, home)) harness::fail("cannot fill the case's home: " + *problem, location);
    }
    if (case_environment_mode(transcript, context) == EnvironmentMode::Clean) {
        std::filesystem::create_directories(home / std::string(temporary_directory_name), error);
        if (error)
            harness::fail("cannot make the directory of temporary files in the case's home: " + error.message(),
                          location);
    }
}

}  // namespace

void run_transcript_case(const LoadedTranscript& transcript, const RunContext& context) {
    if (const auto* unreadable = std::get_if<std::string>(&transcript.content)) {
        harness::fail(*unreadable, transcript_location(transcript, 1));
    }
    if (const auto* error = std::get_if<ParseError>(&transcript.content)) {
        harness::fail(transcript.display_path + ":" + std::to_string(error->at.line) + ":" +
                          std::to_string(error->at.column) + ": " + error->message,
                      transcript_location(transcript, error->at.line, error->at.column));
    }
    const Transcript& parsed = std::get<Transcript>(transcript.content);
    auto made = harness::TempDirectory::create("golden_cli.", "the home of " + transcript.display_path);
    if (!made) {
        harness::fail("cannot make the case's home: " + harness::render_error(made.error()),
                      transcript_location(transcript, 1));
    }
    const harness::TempDirectory home = std::move(made).value();
    prepare_home(transcript, context, home.path());
    const CaseRun case_run(transcript, parsed, context, home.path());
    std::vector<CommandRun> runs;
    runs.reserve(parsed.commands.size());
    for (const TranscriptCommand& command : parsed.commands) runs.push_back(case_run.run(command));
    if (context.suite->settings().bless) {
        case_run.bless(runs);
    } else {
        case_run.check(runs);
    }
}

}  // namespace golden_cli
