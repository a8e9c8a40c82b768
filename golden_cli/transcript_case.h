// One transcript as one case of the harness: read and parsed when the run starts, its marks
// turned into the case's, and its commands run in a fresh home of their own when the case runs,
// then checked against the transcript or, in bless mode, written back into it.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "golden_cli/case_directory.h"
#include "golden_cli/markdown_blocks.h"
#include "golden_cli/redactions.h"
#include "golden_cli/suite_config.h"
#include "golden_cli/transcript.h"
#include "harness/case_list.h"
#include "harness/expected.h"
#include "harness/golden.h"
#include "harness/settings.h"

namespace golden_cli {

// Where a transcript lies when it is a block of a Markdown file (markdown_cases.h).
struct MarkdownPlace {
    CodeBlock block;
    std::size_t block_index = 0;  // among the file's code blocks, to find the block again for bless
    // A `console` block: read as a transcript whose lines are its output lines each written `> `,
    // its standard output and standard error taken as one stream.
    bool console = false;
    // One per Markdown file: its blocks are blessed one at a time.
    std::shared_ptr<std::mutex> file_lock;
};

// A transcript as the run found it. Owned for the whole run: failure positions point into
// `display_path`.
struct LoadedTranscript {
    TranscriptFile file;
    // file.file as UTF-8 text: the case's source path and the file name of its failure positions.
    std::string display_path;
    // The directory that holds the transcript, absolute: %{cases}.
    std::filesystem::path directory;
    // The file's bytes, read once; a Markdown block's body (as a transcript).
    std::string bytes;
    // The configuration of its directory, layered.
    SuiteConfig config;
    // The transcript; or why not, as a sentence: where it is not one (an error with a place,
    // position_of), or why it could not be read (an error without one).
    harness::Expected<Transcript> content = Transcript{};
    // None for a `.transcript` file.
    std::optional<MarkdownPlace> markdown;
};

// A place in the transcript as a place in its file: the same for a `.transcript` file, and the
// line and column in the Markdown file for a block.
TextPosition file_position(const LoadedTranscript& transcript, TextPosition at);

// The transcript read from `bytes` (for a `.transcript` file, its bytes), named by `file`, under the
// configuration of its directory.
LoadedTranscript transcript_from_bytes(TranscriptFile file, std::string bytes, SuiteConfig config = {});

// Reads and parses the file under the configuration of its directory. Never fails: a file that
// cannot be read or parsed becomes a case that fails with the reason.
LoadedTranscript load_transcript(TranscriptFile file, SuiteConfig config = {});

// The case that runs `transcript`: its name, its position (line 1, column 1 of the file) and the
// marks %ignore and %should-fail. A case whose conditions (marks and configuration) do not hold
// in `environment` is ignored with the reason. A transcript that did not parse has no marks.
harness::CaseDescription transcript_case_description(const LoadedTranscript& transcript,
                                                     const harness::settings::Lookup& environment);

// What every case of a run shares.
struct RunContext {
    // The golden settings (bless, diff, time limit, output bound) and the record of blessed files.
    harness::GoldenSuite* suite = nullptr;
    // The program under test, absolute; none when none was given.
    std::optional<std::filesystem::path> program;
    // golden_cli's own environment, where PATH and PATHEXT are read unless a command sets them.
    harness::settings::Lookup environment;
    // GOLDEN_CLI_ENV: the environment mode over the configuration's; none when unset.
    std::optional<EnvironmentMode> environment_mode = std::nullopt;
    // The suite's redactions, applied to what every command prints after the case's own paths;
    // its secrets are also hidden in the failure messages.
    RedactionSet redactions;
};

// The variables of the clean environment and their values, in the order they are set; the
// temporary directory variables name `temporary`.
std::vector<std::pair<std::string, std::string>> clean_environment(const std::filesystem::path& temporary);

// The directory of temporary files in the clean environment, inside the case's home.
inline constexpr std::string_view temporary_directory_name = ".tmp";

// GOLDEN_CLI_ENV: "clean" or "inherit".
inline constexpr std::string_view environment_setting = "GOLDEN_CLI_ENV";

// The case's body. Makes a temporary home, runs every command in it in order (even after one did
// not match), then either rewrites the transcript and the files its `@` forms name from what the
// commands did (bless mode; never when a command did not end on its own, nor for a %should-fail
// transcript, which is checked as without bless), or fails with each
// command that did not match, and how. A command that cannot be started, did not finish within its
// time limit or passed the output bound fails the case naming it. Failures are reported at the
// transcript's own lines.
void run_transcript_case(const LoadedTranscript& transcript, const RunContext& context);

}  // namespace golden_cli
