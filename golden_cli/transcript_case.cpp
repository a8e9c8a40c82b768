#include "golden_cli/transcript_case.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "golden_cli/beside_file.h"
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

class CaseRun {
public:
    CaseRun(const LoadedTranscript& transcript, const Transcript& parsed, const RunContext& context,
            const std::filesystem::path& home)
        : transcript_(transcript),
          parsed_(parsed),
          context_(context),
          settings_(context.suite->settings()),
          home_(home),
          placeholders_(PlaceholderValues{home, transcript.directory, context.program}),
          files_(beside_files(transcript.file.file.parent_path())) {}

    CommandRun run(const TranscriptCommand& command) const;
    void bless(std::span<const CommandRun> runs) const;
    void check(std::span<const CommandRun> runs) const;

private:
    // The name of a golden setting: GOLDEN_CLI_TIMEOUT.
    std::string setting_name(std::string_view rest) const {
        return context_.suite->setup().settings_prefix + std::string(rest);
    }
    // What set the time limit of the case's commands.
    std::string limit_source() const {
        return parsed_.marks.time_limit ? std::string("%time-limit") : setting_name(harness::golden_settings::timeout);
    }

    const LoadedTranscript& transcript_;
    const Transcript& parsed_;
    const RunContext& context_;
    const harness::GoldenSettings& settings_;
    const std::filesystem::path& home_;
    Placeholders placeholders_;
    FileBytes files_;
};

CommandRun CaseRun::run(const TranscriptCommand& command) const {
    CommandRun run;
    harness::Command request;
    for (const std::string& variable : home_variables()) set_variable(request, variable, harness::utf8_of(home_));
    for (const auto& [name, value] : command.environment) set_variable(request, name, placeholders_.substitute(value));
    for (const std::string& word : command.words) request.arguments.push_back(placeholders_.substitute(word));
    request.working_directory = home_;
    request.output_limit = settings_.max_output;
    request.time_limit = parsed_.marks.time_limit ? parsed_.marks.time_limit : settings_.timeout;

    ProgramSearch search;
    search.program_under_test = context_.program;
    if (auto path = variable_of(request, "PATH")) {
        search.path_list = harness::path_from_utf8(*path);
    } else {
        search.path_list = context_.environment("PATH").path();
    }
    search.pathext = variable_of(request, "PATHEXT").value_or(context_.environment("PATHEXT").value_or(std::string()));
    auto program = choose_program(command.words.front(), request.arguments.front(), search);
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
    if (failed == 0) return;
    const std::string head = std::to_string(failed) + " of " + std::to_string(runs.size()) + " command" +
                             (runs.size() == 1 ? "" : "s") + " of " + transcript_.display_path +
                             " did not go as the transcript says\n";
    harness::fail(head + message, *first);
}

}  // namespace

LoadedTranscript load_transcript(TranscriptFile file) {
    LoadedTranscript loaded;
    loaded.display_path = harness::utf8_of(file.file);
    std::error_code error;
    loaded.directory = std::filesystem::absolute(file.file.parent_path(), error);
    if (error) loaded.directory = file.file.parent_path();
    auto bytes = harness::read_file(file.file);
    if (!bytes) {
        loaded.content = "cannot read " + loaded.display_path + ": " + bytes.error().message();
    } else {
        loaded.bytes = std::string(harness::as_chars(*bytes));
        auto parsed = parse_transcript(loaded.bytes);
        if (auto* transcript = std::get_if<Transcript>(&parsed)) {
            loaded.content = std::move(*transcript);
        } else {
            loaded.content = std::get<ParseError>(std::move(parsed));
        }
    }
    loaded.file = std::move(file);
    return loaded;
}

harness::CaseDescription transcript_case_description(const LoadedTranscript& transcript) {
    harness::CaseDescription description;
    description.name = transcript.file.name;
    description.source_path = transcript.display_path;
    description.line = 1;
    description.column = 1;
    description.kind = harness::CaseKind::Integration;
    if (const auto* parsed = std::get_if<Transcript>(&transcript.content)) {
        description.ignore = parsed->marks.ignore;
        description.ignore_message = parsed->marks.ignore_reason;
        if (parsed->marks.should_fail_text) {
            description.should_fail = harness::ShouldFail::YesWithText;
            description.should_fail_text = *parsed->marks.should_fail_text;
        } else if (parsed->marks.should_fail) {
            description.should_fail = harness::ShouldFail::Yes;
        }
    }
    return description;
}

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
        harness::fail("cannot make the case's home " + harness::describe_error(made.error()),
                      transcript_location(transcript, 1));
    }
    const harness::TempDirectory home = std::move(made).value();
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
