// golden_cli: runs the transcripts below the case directories, each as one case of the harness,
// against the program under test. Its own options (--cases, --program) come first; the harness
// reads the rest. The transcripts are found and read at every start.
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "golden_cli/case_directory.h"
#include "golden_cli/cli_options.h"
#include "golden_cli/import_cram.h"
#include "golden_cli/markdown_cases.h"
#include "golden_cli/pending.h"
#include "golden_cli/suite_config.h"
#include "golden_cli/transcript_case.h"
#include "golden_cli/unreferenced_cases.h"
#include "harness/case_list.h"
#include "harness/golden.h"
#include "harness/harness.h"
#include "harness/settings.h"

namespace {

// The status of a run that stopped before any case, as the harness's own errors end.
constexpr int failure_exit_status = 101;

int stop(const std::string& message) {
    std::fputs(("error: " + message + "\n").c_str(), stderr);
    return failure_exit_status;
}

// The golden settings under golden_cli's prefix. Transcripts are the golden files, wherever they
// lie: GOLDEN_CLI_GOLDEN_DIR means nothing, and blessed files are named as the case directories
// were given (no display root).
harness::GoldenSetup golden_setup() {
    harness::GoldenSetup setup;
    setup.settings_prefix = std::string(golden_cli::settings_prefix);
    setup.diff_by_default = true;
    return setup;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = harness::command_line_arguments(argc, argv);
    const harness::settings::Lookup environment = harness::settings::process_environment();
    // accept, reject and review act on what pending mode wrote, and run nothing.
    if (arguments.size() > 1 && golden_cli::is_pending_command(arguments[1])) {
        return golden_cli::run_pending_command(std::span(arguments).subspan(1), environment);
    }
    // import-cram writes transcripts from cram's test files, and runs nothing.
    if (arguments.size() > 1 && arguments[1] == golden_cli::import_cram_command) {
        return golden_cli::run_import_cram(std::span(arguments).subspan(2));
    }
    auto read = golden_cli::read_cli_options(arguments, environment);
    if (!read) return stop(read.error().message());
    const golden_cli::CliOptions options = std::move(read).value();
    if (options.version) {
        std::fwrite(golden_cli::cli_version.data(), 1, golden_cli::cli_version.size(), stdout);
        return 0;
    }
    auto markdown = golden_cli::read_markdown_options(environment);
    if (!markdown) return stop(markdown.error().message());

    std::vector<golden_cli::TranscriptFile> files;
    auto found = golden_cli::find_transcripts(options.case_directories);
    if (!found) {
        // Help needs no transcripts.
        if (!options.help) return stop(found.error().message());
    } else {
        files = std::move(found).value();
    }
    if (options.help) {
        std::fwrite(golden_cli::cli_usage.data(), 1, golden_cli::cli_usage.size(), stdout);
        std::fflush(stdout);  // before the harness writes its own help
    }

    std::optional<golden_cli::EnvironmentMode> environment_mode;
    if (const auto mode = environment(std::string(golden_cli::environment_setting)); mode && !mode->empty()) {
        environment_mode = golden_cli::environment_mode_of(*mode);
        if (!environment_mode) {
            return stop(std::string(golden_cli::environment_setting) + " is " + mode.quoted() +
                        "; expected clean or inherit");
        }
    }

    // Every configuration file is read before any case runs: a bad one stops the run (help needs
    // none of them).
    golden_cli::SuiteConfigs configs;
    std::vector<golden_cli::SuiteConfig> file_configs;
    for (const golden_cli::TranscriptFile& file : files) {
        auto config = configs.for_directory(golden_cli::case_directory_of(file), file.file.parent_path());
        if (!config) {
            if (!options.help) return stop(config.error().message());
            config = golden_cli::SuiteConfig{};
        }
        file_configs.push_back(std::move(config).value());
    }

    std::vector<std::shared_ptr<const golden_cli::LoadedTranscript>> transcripts;
    auto loaded = golden_cli::load_cases(std::move(files), std::move(file_configs), *markdown);
    if (!loaded) {
        if (!options.help) return stop(loaded.error().message());
    } else {
        transcripts = std::move(loaded).value();
    }

    // Lives until the process ends: the cases' bodies and the hooks point at it.
    static harness::GoldenSuite suite(golden_setup());
    static const golden_cli::RunContext context{&suite, options.program, environment, environment_mode, {}};
    static harness::CaseList cases;
    for (const auto& transcript : transcripts) {
        cases.add(golden_cli::transcript_case_description(*transcript, environment), [transcript] {
            golden_cli::note_named_case_files(suite, *transcript);
            golden_cli::run_transcript_case(*transcript, context);
        });
    }

    harness::SuiteHooks own;
    own.settings_prefix = std::string(golden_cli::settings_prefix);
    golden_cli::watch_unreferenced(suite, options, own);
    harness::run_harness(cases.cases(), options.harness_arguments, suite.hooks(std::move(own)));
    return 0;
}
