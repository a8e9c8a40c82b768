// golden_cli's own options and settings: where the transcripts lie and which program they test.
// They stand in front of the harness's options and are taken off before the harness reads the rest.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harness/expected.h"
#include "harness/golden.h"
#include "harness/settings.h"

namespace golden_cli {

// The prefix of every setting of golden_cli: the harness's own (GOLDEN_CLI_THREADS, ...), the
// golden ones (GOLDEN_CLI_BLESS, ...) and the two below.
inline constexpr std::string_view settings_prefix = "GOLDEN_CLI_";
// A list of case directories, separated as PATH is (':' on POSIX, ';' on Windows).
inline constexpr std::string_view cases_setting = "GOLDEN_CLI_CASES";
// The path of the program under test, taken against the working directory when relative.
inline constexpr std::string_view program_setting = "GOLDEN_CLI_PROGRAM";
// The case directory when neither --cases nor GOLDEN_CLI_CASES names one.
inline constexpr std::string_view default_case_directory = "cases";

struct CliOptions {
    // As given (relative ones are taken against the working directory); never empty.
    std::vector<std::filesystem::path> case_directories;
    // Absolute; none when neither --program nor GOLDEN_CLI_PROGRAM names one.
    std::optional<std::filesystem::path> program;
    // The command line the harness reads: the program's name, then everything after golden_cli's
    // own options.
    std::vector<std::string> harness_arguments;
    // Whether the harness is asked for its help (-h, --help), which golden_cli's own precedes.
    bool help = false;
    // --unreferenced (list) or --unreferenced=delete, over GOLDEN_CLI_UNREFERENCED; none when absent.
    std::optional<harness::UnreferencedMode> unreferenced;
    // Whether --version is given among them: golden_cli prints its version and runs nothing.
    bool version = false;
};

// Reads golden_cli's leading options from `arguments` (the program's name first): any number of
// `--cases DIR` (or `--cases=DIR`), one `--program PATH` (or `--program=PATH`) and one
// `--unreferenced[=list|delete]`, up to the first
// other argument. --cases replaces GOLDEN_CLI_CASES and --program GOLDEN_CLI_PROGRAM; an empty
// setting counts as unset. The error, as a sentence, when an option lacks its value, is empty or
// comes twice, or a setting is not usable.
harness::Expected<CliOptions> read_cli_options(std::span<const std::string> arguments,
                                               const harness::settings::Lookup& lookup);

// What --help shows before the harness's own help.
extern const std::string_view cli_usage;

// What --version prints: "golden_cli 1.0.0" and a line break, the version of the package it came in.
extern const std::string_view cli_version;

}  // namespace golden_cli
