/*
 * Implements the CliCase fixture. SetUp makes `cases/` and `tmp/` in the test's scratch directory,
 * and write and read work under `cases/`. run_program runs a program in the scratch directory,
 * decodes its output and collects each case's outcome from the report lines.
 */
#include "cli_case_fixture.h"

#include <regex>

#include "harness/file_io.h"
#include "harness/text.h"

namespace golden_cli_test {

namespace fs = std::filesystem;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Every run unsets these, so settings in the caller's environment cannot steer the program under
// test.
const std::vector<std::string> callers_settings = {"GOLDEN_CLI_BLESS",      "GOLDEN_CLI_DIFF",  "GOLDEN_CLI_TIMEOUT",
                                                   "GOLDEN_CLI_MAX_OUTPUT", "GOLDEN_CLI_CASES", "GOLDEN_CLI_PROGRAM",
                                                   "GOLDEN_CLI_THREADS"};

CliCase::CliCase(const char* prefix) : scratch_(harness::TempDirectory::create(prefix).value()) {}

void CliCase::SetUp() {
    ASSERT_FALSE(scratch_.make_directories("cases"));
    ASSERT_FALSE(scratch_.make_directories("tmp"));
}

void CliCase::write(const std::string& relative, std::string_view text) const {
    ASSERT_FALSE(scratch_.make_directories(("cases" / fs::path(relative)).parent_path()));
    ASSERT_FALSE(scratch_.write_file("cases" / fs::path(relative), text));
}

std::string CliCase::read(const fs::path& file) const {
    auto bytes = harness::read_file(cases() / file);
    EXPECT_TRUE(bytes.has_value()) << file;
    return bytes ? std::string(harness::as_chars(*bytes)) : std::string();
}

CliRun CliCase::run_program(fs::path program, std::vector<std::string> arguments, Settings environment,
                            std::vector<std::string> unset) const {
    harness::Command command;
    command.program = std::move(program);
    command.arguments = std::move(arguments);
    command.environment = std::move(environment);
    command.unset_environment = callers_settings;
    // The extra names are added to callers_settings, never replacing them.
    command.unset_environment.insert(command.unset_environment.end(), unset.begin(), unset.end());
    command.working_directory = scratch_.path();
    command.time_limit = std::chrono::seconds(120);
    auto result = harness::run_command(command);
    EXPECT_TRUE(result.has_value());
    CliRun run;
    // When run_command fails, the expectation above marks the test and an empty CliRun comes back.
    if (!result) return run;
    run.status = result->status;
    run.out = harness::utf8_lossy(result->stdout_bytes);
    run.err = harness::utf8_lossy(result->stderr_bytes);
    run.elapsed = result->elapsed;
    // With multiline, `^` matches at each line start. For example, `test kro/help ... ok` stores
    // `ok` under `kro/help`, and the ` - should panic` suffix stays out of the name. A name
    // reported twice keeps its last outcome.
    static const std::regex outcome_line("^test (\\S+)(?: - should panic)? \\.\\.\\. (ok|FAILED|ignored)",
                                         std::regex::multiline);
    for (std::sregex_iterator match(run.out.begin(), run.out.end(), outcome_line), end; match != end; ++match) {
        run.outcomes[(*match)[1]] = (*match)[2];
    }
    return run;
}

}  // namespace golden_cli_test
