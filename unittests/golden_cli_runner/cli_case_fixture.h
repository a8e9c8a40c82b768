// A scratch case directory for one end-to-end test of golden_cli: files written into it and read
// back, and golden_cli run on it with arguments and an environment, its status, output and the
// outcome of each case as the report gives it.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "harness/process.h"
#include "harness/temp_directory.h"

namespace golden_cli_test {

using Settings = std::vector<std::pair<std::string, std::string>>;

struct CliRun {
    harness::ExitStatus status = harness::ExitStatus::exited(0);
    std::string out;
    std::string err;
    std::chrono::nanoseconds elapsed{};
    // The outcome of each case by name, as the report's `test <name> ... <outcome>` lines give it.
    std::map<std::string, std::string> outcomes;
};

bool contains(std::string_view text, std::string_view part);

// The caller's GOLDEN_CLI_ settings that no run sees.
extern const std::vector<std::string> callers_settings;

// `cases/` and `tmp/` in a temporary directory of the test's own, removed with it.
class CliCase : public ::testing::Test {
protected:
    explicit CliCase(const char* prefix);

    void SetUp() override;

    std::filesystem::path cases() const { return scratch_.path() / "cases"; }
    // Writes `text` to `relative` in the case directory, making the directories above it.
    void write(const std::string& relative, std::string_view text) const;
    // The bytes of `file`, relative to the case directory or absolute; an expectation fails if it
    // cannot be read.
    std::string read(const std::filesystem::path& file) const;

    // <program> with `arguments` (the first is its name) in the scratch directory, with
    // `environment`, without `unset` and the caller's GOLDEN_CLI_ settings, for at most 120 s.
    CliRun run_program(std::filesystem::path program, std::vector<std::string> arguments, Settings environment,
                       std::vector<std::string> unset = {}) const;

    harness::TempDirectory scratch_;
};

}  // namespace golden_cli_test
