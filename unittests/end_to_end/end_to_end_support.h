// What the end-to-end tests share: running the built suite against the stand-in in a scratch
// directory, normalising the suite time, fixture files, and the case names of the registry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "suite_process.h"

namespace golden_live::end_to_end {

// The environment of a run against the stand-in tool; the run's temporary files go to
// `scratch`/tmp, which the run must leave empty.
Environment stand_in_environment(const ScratchDirectory& scratch);

// The same, with the development-build setting that lets `-Z unstable-options` through.
Environment gated_environment(const ScratchDirectory& scratch);

// Runs the built suite with `arguments` after its path.
ProgramRun run_suite(const std::vector<std::string>& arguments, const Environment& environment);

// The path of the built suite, as its help text shows it.
std::string suite_path();

// Replaces the suite time of the summary line ("finished in 0.25s") with "finished in T".
std::string normalised_suite_time(const std::string& text);

// Compares `actual` byte for byte with golden/<name>; UPDATE_GOLDENS=1 rewrites the file instead.
void expect_matches_golden(const std::string& actual, std::string_view name);

// The suite's case names in registry order (unittests/support/suite_case_names.h).
std::vector<std::string> registry_names();

// The lines of `text`, each without its line break; an unterminated last line counts too.
std::vector<std::string> lines_of(const std::string& text);

// Whether the directory holds nothing (or does not exist).
bool is_empty_directory(const std::filesystem::path& path);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace golden_live::end_to_end
