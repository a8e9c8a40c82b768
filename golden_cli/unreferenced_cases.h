// The unreferenced check of golden_cli: which files below the case directories a run could have
// read, and --unreferenced over the suite's setting.
#pragma once

#include <filesystem>

#include "golden_cli/cli_options.h"
#include "golden_cli/transcript_case.h"
#include "harness/golden.h"
#include "harness/harness.h"

namespace golden_cli {

// Whether a file below a case directory is one a case could read: every file but the cases
// (`*.transcript`, `*.md`) and their configuration (golden_cli.toml), which the run reads itself.
bool could_be_referenced(const std::filesystem::path& file);

// Notes as read, for the suite's unreferenced check, what the case reads whole (its `<name>.in/`
// and `<name>.out/` directories, the configuration's fixtures), before it runs, so that a case that
// stops early keeps them; and each file or directory that the transcript's text names as `%{cases}/<path>` (a command's argument, a redirection): the path runs to the first
// white space, quote or shell operator character. A command reads what it names there, out of
// golden_cli's sight.
void note_named_case_files(harness::GoldenSuite& suite, const LoadedTranscript& transcript);

// Points the suite's unreferenced check at the case directories, and has `own` put --unreferenced
// in force over GOLDEN_CLI_UNREFERENCED once the settings are read.
void watch_unreferenced(harness::GoldenSuite& suite, const CliOptions& options, harness::SuiteHooks& own);

}  // namespace golden_cli
