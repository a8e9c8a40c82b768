#include "golden_cli/transcript_case.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "golden_cli/beside_file.h"
#include "golden_cli/case_files.h"
#include "golden_cli/markdown_cases.h"
#include "golden_cli/notation.h"
#include "golden_cli/placeholders.h"
#include "golden_cli/shell_script.h"
#include "golden_cli/transcript_bless.h"
#include "golden_cli/transcript_diff.h"
#include "golden_cli/transcript_match.h"
#include "harness/checks.h"
#include "harness/error.h"
#include "harness/file_io.h"
#include "harness/path_text.h"
#include "harness/process.h"
#include "harness/temp_directory.h"
#include "harness/text.h"
#include "platform/beneath_path.h"
#include "platform/program_lookup.h"
#include "platform/system_conventions.h"

namespace golden_cli {
namespace {

// A place in the transcript as failure reports show it.
harness::SourceLocation transcript_location(const LoadedTranscript& transcript, std::uint32_t line,
                                            std::uint32_t column = 1) {
    const TextPosition at = file_position(transcript, {line, column});
    return harness::SourceLocation(transcript.display_path.c_str(), at.line, at.column, "");
}

// A line of the transcript as its file's line, for messages.
std::string file_line(const LoadedTranscript& transcript, std::uint32_t line) {
    return std::to_string(file_position(transcript, {line, 1}).line);
}

// What one command did, or why it did not run or finish.
struct CommandRun {
    // Its outputs, normalised, and its exit code; none when it did not run or its outputs were not kept.
    std::optional<CommandOutcome> outcome;
    // Why it did not run or its outputs were not kept, as a sentence; empty when it ran and they were.
    std::string problem;
    // How it ended when it did not end on its own: "killed by signal 9 (SIGKILL)".
    std::string foreign_end;
    // Ended by its time limit: `outcome` holds what it printed until then (with the expected exit
    // code), for the failure to show; never blessed.
    bool cut_short = false;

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

// The bytes of the file that a File piece names beside the transcript, at most `limit` of them;
// none when the path is not one beside it or the file cannot be read as a regular file below the
// case directory (beneath_path.h).
FileBytes beside_files(const BesidePlace& place, std::size_t limit) {
    return [place, limit](std::string_view relative) -> std::optional<std::string> {
        if (beside_file_problem(relative)) return std::nullopt;
        auto bytes = harness::platform::read_beneath(place.case_directory, place.below(relative), limit);
        if (!bytes) return std::nullopt;
        return std::move(bytes).value();
    };
}

// GOLDEN_CLI_ENV, else the key environment, else clean.
EnvironmentMode case_environment_mode(const LoadedTranscript& transcript, const RunContext& context) {
    return context.environment_mode.value_or(transcript.config.environment_mode.value_or(EnvironmentMode::Clean));
}

// The name that the transcript's file gives, below its case directory: a Markdown block's case
// name has the block's own name after it.
std::string_view file_case_name(const LoadedTranscript& transcript) {
    const std::string_view name = transcript.file.name;
    if (!transcript.markdown) return name;
    return name.substr(0, name.rfind('/'));
}

// The keys normalise.*, over Normalisation's defaults.
Normalisation normalisation_of(const SuiteConfig& config) {
    Normalisation normalisation;
    if (config.normalise_crlf) normalisation.crlf = *config.normalise_crlf;
    if (config.normalise_separators) normalisation.separators = *config.normalise_separators;
    if (config.normalise_exe) normalisation.exe = *config.normalise_exe;
    return normalisation;
}

class CaseRun {
public:
    CaseRun(const LoadedTranscript& transcript, const Transcript& parsed, const RunContext& context,
            const std::filesystem::path& home, const RedactionSet& redactions)
        : transcript_(transcript),
          parsed_(parsed),
          context_(context),
          settings_(context.suite->settings()),
          home_(home),
          program_(context.program ? context.program : transcript.config.program),
          placeholders_(PlaceholderValues{home, transcript.directory, program_}, redactions,
                        normalisation_of(transcript.config)),
          place_(beside_place(transcript.file.file, file_case_name(transcript))),
          files_(beside_files(place_, settings_.max_output)) {}

    void check_beside_files() const;
    CommandRun run(const TranscriptCommand& command) const;
    void bless(std::span<const CommandRun> runs) const;
    void write_pending(std::span<const CommandRun> runs) const;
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
    void bless_new_output_files() const;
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

    // The file `relative` names beside the transcript, as messages show it.
    std::string shown(std::string_view relative) const {
        return harness::quoted_path(beside_file(transcript_.file.file.parent_path(), relative));
    }

    const LoadedTranscript& transcript_;
    const Transcript& parsed_;
    const RunContext& context_;
    const harness::GoldenSettings& settings_;
    // The shell of the case's commands: the %shell mark's, the configuration's, or the default.
    std::vector<std::string> shell() const {
        if (parsed_.marks.shell && !parsed_.marks.shell->empty()) return *parsed_.marks.shell;
        if (transcript_.config.shell) return *transcript_.config.shell;
        return harness::platform::default_shell();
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
    BesidePlace place_;
    FileBytes files_;
};

// The line of a command's `<@` form.
std::uint32_t input_file_line(const Transcript& transcript, const TranscriptCommand& command) {
    for (std::uint32_t number = command.first_line; number <= command.last_line; ++number) {
        if (transcript.lines[number - 1].starts_with("<@")) return number;
    }
    return command.first_line;
}

// Each `@` file, before any command runs: one that leads outside the case directory is refused as
// the transcript's syntax errors are, at its line; one that is not a regular file, passes the
// output bound or cannot be opened fails the case naming it. A missing one is left to the check,
// and to bless, which writes it.
void CaseRun::check_beside_files() const {
    const auto check = [this](std::string_view relative, std::uint32_t line, std::string_view form) {
        context_.suite->note_referenced(place_.case_directory / harness::path_from_utf8(place_.below(relative)));
        const auto read =
            harness::platform::read_beneath(place_.case_directory, place_.below(relative), settings_.max_output);
        if (read || read.error().code() == harness::platform::BeneathErrc::Missing) return;
        const harness::Error& problem = read.error();
        // The path starts after "<@ ".
        const std::uint32_t column = 4;
        if (problem.code() == harness::platform::BeneathErrc::Outside) {
            harness::fail(transcript_.display_path + ":" + std::to_string(line) + ":" + std::to_string(column) +
                              ": expected a path that stays in the case directory; " + shown(relative) + " " +
                              problem.message(),
                          transcript_location(transcript_, line, column));
        }
        std::string reason = problem.message();
        if (problem.code() == harness::platform::BeneathErrc::TooLarge) {
            reason += ", the bound of " + setting_name(harness::golden_settings::max_output);
        }
        harness::fail("the file " + shown(relative) + " of the " + std::string(form) + " form on line " +
                          std::to_string(line) + " cannot be used: it " + reason,
                      transcript_location(transcript_, line, column));
    };
    for (const TranscriptCommand& command : parsed_.commands) {
        if (const auto* file = std::get_if<InputFile>(&command.standard_input)) {
            check(file->path, input_file_line(parsed_, command), "<@");
        }
        for (const auto* pieces : {&command.standard_output, &command.standard_error}) {
            for (const ExpectedPiece& piece : *pieces) {
                if (piece.kind != ExpectedKind::File) continue;
                check(piece.text, piece.line, pieces == &command.standard_output ? ">@" : "!@");
            }
        }
    }
}

CommandRun CaseRun::run(const TranscriptCommand& command) const {
    CommandRun run;
    harness::Command request;
    if (environment_mode() == EnvironmentMode::Clean) {
        for (auto& [name, value] : clean_environment(home_ / std::string(temporary_directory_name)))
            set_variable(request, name, std::move(value));
    }
    for (const std::string& variable : harness::platform::home_variables())
        set_variable(request, variable, harness::utf8_of(home_));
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
        request.arguments = shell_arguments(shell(), placeholders_.substitute_exe(command.script),
                                            PlaceholderValues{home_, transcript_.directory, program_});
        first_word = request.arguments.front();
        // cmd reads the line after /c itself, so it gets it as written, placeholders in its quotes.
        request.last_argument_verbatim = quoting_of(first_word) == ShellQuoting::Cmd;
    } else {
        for (const std::string& word : command.words) request.arguments.push_back(placeholders_.substitute(word));
        first_word = command.words.front();
    }
    request.working_directory = home_;
    request.output_limit = settings_.max_output;
    request.output_budget = context_.suite->output_budget();
    request.time_limit = time_limit();
    request.merge_stderr = parsed_.marks.merge_stderr || transcript_.config.merge_stderr.value_or(false);

    harness::platform::ProgramSearch search;
    search.program_under_test = program_;
    if (auto path = variable_of(request, "PATH")) {
        search.path_list = harness::path_from_utf8(*path);
    } else {
        search.path_list = context_.environment("PATH").path();
    }
    search.pathext = variable_of(request, "PATHEXT").value_or(context_.environment("PATHEXT").value_or(std::string()));
    auto program = harness::platform::choose_program(first_word, request.arguments.front(), search);
    if (!program) {
        run.problem = "cannot run it: " + program.error().message();
        return run;
    }
    request.program = std::move(program).value();

    if (std::holds_alternative<std::string>(command.standard_input)) {
        request.standard_input =
            standard_input_bytes(command, [this](std::string_view text) { return placeholders_.substitute(text); });
    } else if (const auto* file = std::get_if<InputFile>(&command.standard_input)) {
        if (auto problem = beside_file_problem(file->path)) {
            run.problem = "cannot read its standard input: " + problem.message();
            return run;
        }
        auto bytes =
            harness::platform::read_beneath(place_.case_directory, place_.below(file->path), settings_.max_output);
        if (!bytes) {
            run.problem = "cannot read its standard input " + shown(file->path) + ": it " + bytes.error().message();
            return run;
        }
        request.standard_input = std::move(bytes).value();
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
        if (!result->stdout_over_limit && !result->stderr_over_limit && !result->stdout_over_budget &&
            !result->stderr_over_budget) {
            CommandOutcome partial;
            partial.standard_output = placeholders_.normalise(harness::as_chars(result->stdout_bytes));
            partial.standard_error = placeholders_.normalise(harness::as_chars(result->stderr_bytes));
            partial.exit_code = command.exit_code;
            run.outcome = std::move(partial);
            run.cut_short = true;
        }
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
    if (result->stdout_over_budget || result->stderr_over_budget) {
        run.problem = "its " + harness::over_budget_streams(*result) + " passed the output budget of " +
                      std::to_string(request.output_budget->limit()) + " bytes that all running cases share (" +
                      setting_name(harness::golden_settings::output_budget) + "); it was read to its end but not kept";
        return run;
    }
    CommandOutcome outcome;
    outcome.standard_output = placeholders_.normalise(harness::as_chars(result->stdout_bytes));
    outcome.standard_error = placeholders_.normalise(harness::as_chars(result->stderr_bytes));
    if (transcript_.markdown && transcript_.markdown->console) {
        // One stream, as a reader of the block sees a terminal show it; without a shared pipe the
        // order between the two is lost, so standard error follows standard output.
        outcome.standard_output += outcome.standard_error;
        outcome.standard_error.clear();
    }
    outcome.exit_code = harness::golden_exit_code(result->status);
    if (!harness::ended_on_its_own(outcome.exit_code)) run.foreign_end = result->status.text();
    run.outcome = std::move(outcome);
    return run;
}

std::vector<CaseRun::OutputFile> CaseRun::output_files() const {
    const std::filesystem::path directory = output_directory(transcript_.file.file);
    auto listed = expected_files(directory);
    if (!listed) harness::fail(listed.error().message(), transcript_location(transcript_, 1));
    std::vector<OutputFile> files;
    for (const std::string& relative : *listed) {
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
            harness::fail(placeholders_.mask(transcript_.display_path + " is not blessed: the command on line " +
                                             file_line(transcript_, command.at.line) + ", $ " + command.text + ": " +
                                             (run.problem.empty() ? "it was " + run.foreign_end : run.problem)),
                          transcript_location(transcript_, command.at.line, command.at.column));
        }
        outcomes.push_back(*run.outcome);
    }
    const BlessedTranscript blessed = bless_transcript(parsed_, outcomes, files_);
    for (const auto& [relative, bytes] : blessed.files) {
        const auto location = transcript_location(transcript_, 1);
        if (auto problem = beside_file_problem(relative)) {
            harness::fail(transcript_.display_path + " is not blessed: " + problem.message(), location);
        }
        if (files_(relative) == bytes) continue;
        // The file the path leads to, written in place of a link that leads to it: no link is
        // left on the way for the replacement to follow out of the case directory.
        auto target = harness::platform::resolve_beneath(place_.case_directory, place_.below(relative));
        if (!target) {
            harness::fail(
                transcript_.display_path + " is not blessed: " + shown(relative) + " " + target.error().message(),
                location);
        }
        const harness::platform::BeneathTarget& resolved = *target;
        if (resolved.exists && !resolved.regular) {
            harness::fail(transcript_.display_path + " is not blessed: " + shown(relative) + " is not a regular file",
                          location);
        }
        context_.suite->bless(resolved.path, bytes, location);
        context_.suite->remove_pending(resolved.path, place_.below(relative));
    }
    // A transcript whose commands all match stays as it is, byte for byte: bless joins its lines
    // again with one line end, which would change a file of mixed line ends or a last bare CR.
    bool all_match = true;
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        all_match = all_match && command_matches(parsed_.commands[i], outcomes[i], files_);
    if (!all_match && blessed.text != transcript_.bytes) {
        if (transcript_.markdown) {
            bless_markdown_block(transcript_, blessed.text, *context_.suite);
        } else {
            context_.suite->bless(transcript_.file.file, blessed.text, transcript_location(transcript_, 1));
        }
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
        const Transcript& stream = as_transcript.value();
        const CommandOutcome outcome{*file.actual.bytes, "", 0};
        const auto rewritten = parse_transcript(bless_transcript(stream, std::span(&outcome, 1), files_).text);
        const Transcript& blessed_stream = rewritten.value();
        context_.suite->bless(output_directory(transcript_.file.file) / harness::path_from_utf8(file.relative),
                              expected_file_bytes(blessed_stream.commands.front().standard_output), location);
    }
    if (parsed_.marks.bless_out_tree) bless_new_output_files();
    // What was pending for the transcript is now in it, or no longer called for.
    context_.suite->remove_pending(transcript_.file.file,
                                   place_.below(harness::utf8_of(transcript_.file.file.filename())));
}

// Under %bless-out-tree: each regular file of the home that `<name>.out/` does not name yet is
// added to it, written as bless writes a printed stream. Links in the home are not followed, and
// nothing is written through a link in `<name>.out/`.
void CaseRun::bless_new_output_files() const {
    const auto location = transcript_location(transcript_, 1);
    const std::filesystem::path directory = output_directory(transcript_.file.file);
    auto listed = expected_files(directory);
    if (!listed) harness::fail(listed.error().message(), location);
    const std::vector<std::string>& named = *listed;
    auto found = home_tree_files(home_, temporary_directory_name);
    if (!found) harness::fail(found.error().message(), location);
    for (const std::string& relative : *found) {
        if (std::binary_search(named.begin(), named.end(), relative)) continue;
        const HomeFile actual = home_file(home_, relative, settings_.max_output);
        if (!actual.bytes) {
            harness::fail(
                transcript_.display_path + " is not blessed: the home's file " + relative + " " + actual.problem,
                location);
        }
        if (auto problem = new_file_problem(directory, relative)) {
            harness::fail(transcript_.display_path + " is not blessed: " + problem.message(), location);
        }
        const auto as_transcript = parse_transcript("$ file\n");
        const Transcript& stream = as_transcript.value();
        const CommandOutcome outcome{placeholders_.normalise(*actual.bytes), "", 0};
        const auto rewritten = parse_transcript(bless_transcript(stream, std::span(&outcome, 1), files_).text);
        const Transcript& blessed_stream = rewritten.value();
        context_.suite->bless(directory / harness::path_from_utf8(relative),
                              expected_file_bytes(blessed_stream.commands.front().standard_output), location);
    }
}

// Pending mode: what bless would write goes to each file's pending file, and a file that bless
// would leave as it is loses a stale one. Nothing is written when a command could not be blessed,
// nor for an `@` file that bless could not write; the check then says why.
void CaseRun::write_pending(std::span<const CommandRun> runs) const {
    // A block's rewrite is part of its Markdown file, which the file's other blocks and its prose
    // share: pending mode writes no pending file for it, and the case fails as without the mode.
    if (transcript_.markdown) return;
    std::vector<CommandOutcome> outcomes;
    for (const CommandRun& run : runs) {
        if (!run.blessable()) return;
        outcomes.push_back(*run.outcome);
    }
    const BlessedTranscript blessed = bless_transcript(parsed_, outcomes, files_);
    harness::GoldenSuite& suite = *context_.suite;
    const auto location = transcript_location(transcript_, 1);
    for (const auto& [relative, bytes] : blessed.files) {
        if (beside_file_problem(relative)) continue;
        auto target = harness::platform::resolve_beneath(place_.case_directory, place_.below(relative));
        const auto* resolved = (target ? &*target : nullptr);
        if (resolved == nullptr || (resolved->exists && !resolved->regular)) continue;
        if (files_(relative) == bytes) {
            suite.remove_pending(resolved->path, place_.below(relative));
        } else {
            suite.write_pending(resolved->path, place_.below(relative), bytes, location);
        }
    }
    const std::string relative = place_.below(harness::utf8_of(transcript_.file.file.filename()));
    if (blessed.text == transcript_.bytes) {
        suite.remove_pending(transcript_.file.file, relative);
    } else {
        suite.write_pending(transcript_.file.file, relative, blessed.text, location);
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
        message += "line " + file_line(transcript_, command.at.line) + ":";
        if (!run.problem.empty()) {
            // What a command cut short by its time limit printed until then is often the whole clue.
            if (run.cut_short && settings_.diff) {
                message += " " + run.problem + "; what it printed until it was cut short:\n" +
                           command_diff(command, *run.outcome, files_);
            } else {
                message += " " + run.problem + "\n$ " + command.text;
            }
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
    harness::fail(placeholders_.mask(head + message), *first);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> clean_environment(const std::filesystem::path& temporary) {
    const std::string directory = harness::utf8_of(temporary);
    return {{"LC_ALL", "C"},   {"LANG", "C"},         {"LANGUAGE", "C"},  {"TZ", "UTC"},
            {"COLUMNS", "80"}, {"TMPDIR", directory}, {"TMP", directory}, {"TEMP", directory}};
}

TextPosition file_position(const LoadedTranscript& transcript, TextPosition at) {
    if (!transcript.markdown) return at;
    const CodeBlock& block = transcript.markdown->block;
    if (at.line >= 1 && at.line <= block.lines.size()) {
        const BlockLine& line = block.lines[at.line - 1];
        return {line.line, at.column + static_cast<std::uint32_t>(line.prefix)};
    }
    return {block.fence_line + at.line, at.column};
}

namespace {

LoadedTranscript named_transcript(TranscriptFile file, SuiteConfig config) {
    LoadedTranscript loaded;
    loaded.config = std::move(config);
    loaded.display_path = harness::utf8_of(file.file);
    // A name that is not UTF-8 is shown with its bad bytes escaped, as the case's name is.
    if (!harness::is_valid_utf8(loaded.display_path)) {
        const std::string quoted = harness::quoted_bytes(loaded.display_path);
        loaded.display_path = quoted.substr(1, quoted.size() - 2);
    }
    std::error_code error;
    loaded.directory = std::filesystem::absolute(file.file.parent_path(), error);
    if (error) loaded.directory = file.file.parent_path();
    loaded.file = std::move(file);
    return loaded;
}

}  // namespace

LoadedTranscript transcript_from_bytes(TranscriptFile file, std::string bytes, SuiteConfig config) {
    LoadedTranscript loaded = named_transcript(std::move(file), std::move(config));
    loaded.bytes = std::move(bytes);
    ParseOptions options;
    options.shell = loaded.config.shell.has_value();
    options.merge_stderr = loaded.config.merge_stderr.value_or(false);
    loaded.content = parse_transcript(loaded.bytes, options);
    return loaded;
}

LoadedTranscript load_transcript(TranscriptFile file, SuiteConfig config) {
    if (!file.problem.empty()) {
        std::string problem = file.problem;
        LoadedTranscript loaded = named_transcript(std::move(file), std::move(config));
        loaded.content = harness::Error(std::move(problem));
        return loaded;
    }
    // Looked at before it is opened, and never read with a wait: a FIFO fails here as it is.
    auto bytes = harness::platform::read_regular_file(file.file, std::numeric_limits<std::size_t>::max());
    if (!bytes) {
        LoadedTranscript loaded = named_transcript(std::move(file), std::move(config));
        loaded.content = harness::Error("cannot read " + loaded.display_path + ": it " + bytes.error().message());
        return loaded;
    }
    return transcript_from_bytes(std::move(file), std::move(bytes).value(), std::move(config));
}

harness::CaseDescription transcript_case_description(const LoadedTranscript& transcript,
                                                     const harness::settings::Lookup& environment) {
    harness::CaseDescription description;
    description.name = transcript.file.name;
    description.source_path = transcript.display_path;
    description.line = transcript.markdown ? transcript.markdown->block.fence_line : 1;
    description.column = transcript.markdown ? transcript.markdown->block.fence_column : 1;
    description.kind = harness::CaseKind::Integration;
    // CI views group the transcripts by the directory that holds them: kro/, cram/.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(transcript.file.file, error);
    if (!error) {
        const std::u8string directory = absolute.lexically_normal().parent_path().filename().generic_u8string();
        description.group.assign(directory.begin(), directory.end());
    }
    if (const harness::Expected<Transcript>& parsed = transcript.content) {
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
                              ") into the case's home: " + problem.message(),
                          location);
        }
    }
    const std::filesystem::path inputs = input_directory(transcript.file.file);
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(inputs, error))) {
        if (auto problem = copy_tree(inputs, home))
            harness::fail("cannot fill the case's home: " + problem.message(), location);
    }
    if (case_environment_mode(transcript, context) == EnvironmentMode::Clean) {
        // Not with missing parents: a home that an interrupt's clean-up removed stays removed.
        std::filesystem::create_directory(home / std::string(temporary_directory_name), error);
        if (error)
            harness::fail("cannot make the directory of temporary files in the case's home: " + error.message(),
                          location);
    }
}

}  // namespace

void run_transcript_case(const LoadedTranscript& transcript, const RunContext& context) {
    if (!transcript.content) {
        const harness::Error& error = transcript.content.error();
        if (!error.place()) harness::fail(error.message(), transcript_location(transcript, 1));
        const TextPosition place = position_of(error);
        const TextPosition at = file_position(transcript, place);
        harness::fail(transcript.display_path + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
                          error.message(),
                      transcript_location(transcript, place.line, place.column));
    }
    const Transcript& parsed = *transcript.content;
    // The run's redactions, then the configuration's, whose secrets are read here.
    RedactionSet redactions = context.redactions;
    auto configured = transcript.config.redaction_set(context.environment);
    if (!configured) harness::fail(configured.error().message(), transcript_location(transcript, 1));
    redactions.extend(*configured);
    auto made = harness::TempDirectory::create("golden_cli.", "the home of " + transcript.display_path);
    if (!made) {
        harness::fail("cannot make the case's home " + harness::describe_error(made.error()),
                      transcript_location(transcript, 1));
    }
    const harness::TempDirectory home = std::move(made).value();
    prepare_home(transcript, context, home.path());
    const CaseRun case_run(transcript, parsed, context, home.path(), redactions);
    case_run.check_beside_files();
    std::vector<CommandRun> runs;
    runs.reserve(parsed.commands.size());
    for (const TranscriptCommand& command : parsed.commands) runs.push_back(case_run.run(command));
    // A %should-fail transcript's mismatch is its point: bless would make it pass, and so fail.
    if (context.suite->settings().bless && !parsed.marks.should_fail) {
        case_run.bless(runs);
    } else {
        if (context.suite->settings().pending) case_run.write_pending(runs);
        case_run.check(runs);
    }
}

}  // namespace golden_cli
