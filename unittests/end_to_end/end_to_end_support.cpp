/*
 * Implements the helpers declared in end_to_end_support.h. Each run of the built suite
 * (GL_GOLDEN_LIVE) goes through run_program with an environment that sets KRO_BINARY to GL_KRO and
 * TMPDIR to scratch/tmp. A test builds that environment with stand_in_environment or
 * gated_environment before the run, which creates scratch/tmp. After the run, is_empty_directory
 * on that directory tells whether any case ran. The remaining functions read, write, split and
 * normalise text so that output can be compared with golden files.
 */
#include "end_to_end_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>

#include <gtest/gtest.h>

#include "unittests/support/golden_file.h"
#include "unittests/support/suite_case_names.h"

namespace golden_live::end_to_end {

Environment stand_in_environment(const ScratchDirectory& scratch) {
    std::filesystem::path temporary = scratch.path() / "tmp";
    // Created up front so TMPDIR names an existing directory.
    std::filesystem::create_directories(temporary);
    return {{"KRO_BINARY", GL_KRO}, {"TMPDIR", temporary.string()}};
}

Environment gated_environment(const ScratchDirectory& scratch) {
    Environment environment = stand_in_environment(scratch);
    environment.emplace_back("GOLDEN_TEST_DEVELOPMENT_BUILD", "");
    return environment;
}

std::string suite_path() { return GL_GOLDEN_LIVE; }

ProgramRun run_suite(const std::vector<std::string>& arguments, const Environment& environment) {
    std::vector<std::string> command{suite_path()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_program(command, environment);
}

std::string normalised_suite_time(const std::string& text) {
    // Needs exactly two decimals and a line break: "; finished in 0.25s\n" becomes "; finished in
    // T\n", while "; finished in 0.2s\n" stays as it is.
    static const std::regex suite_time(R"(; finished in \d+\.\d\ds\n)");
    return std::regex_replace(text, suite_time, "; finished in T\n");
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary so line breaks come back unchanged; a file that cannot be
    // opened reads as an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    // Truncates first, so a shorter text leaves none of the old bytes behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void expect_matches_golden(const std::string& actual, std::string_view name) {
    testing_support::expect_matches_golden_file(std::filesystem::path(GL_UNITTEST_DIR) / "golden" / name, actual);
}

std::vector<std::string> registry_names() {
    return {std::begin(testing_support::suite_case_names), std::end(testing_support::suite_case_names)};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "a\nb" gives {"a", "b"}, "a\n" gives {"a"} with no empty last line, "a\n\nb" keeps the empty
    // middle line, and "" gives no lines.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool is_empty_directory(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overloads keep this from throwing, and a path that does not exist counts as
    // empty.
    return !std::filesystem::exists(path, error) || std::filesystem::is_empty(path, error);
}

}  // namespace golden_live::end_to_end
