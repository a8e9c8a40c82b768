// A small suite written with the golden test harness: each case runs an everyday program through
// the shell with a fixed command, captures its standard output in a file of its own and compares
// it byte for byte with a golden file.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "harness/harness.h"

namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    harness::check(in.good(), "cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs `command` with its standard input from a file holding `input`; returns its standard
// output. The files live in a directory of their own, removed afterwards.
std::string run(const std::string& command, const std::string& input) {
    const auto directory = std::filesystem::temp_directory_path() /
                           ("sort_suite_" + std::to_string(std::hash<std::string>{}(command)));
    std::filesystem::create_directories(directory);
    const auto in_path = directory / "in.txt";
    const auto out_path = directory / "out.txt";
    std::ofstream(in_path, std::ios::binary) << input;
    const std::string line = command + " < '" + in_path.string() + "' > '" + out_path.string() + "'";
    const int status = std::system(line.c_str());
    std::string output = status == 0 ? read_file(out_path) : std::string();
    std::filesystem::remove_all(directory);
    harness::check_eq(status, 0, "exit status of " + command);
    return output;
}

std::string golden(const char* name) { return read_file(std::filesystem::path(SORT_SUITE_GOLDEN_DIR) / name); }

harness::BodyResult sort_orders_lines() {
    harness::check_eq(run("LC_ALL=C sort", "cherry\napple\nbanana\n"), golden("sorted.txt"), "sorted lines");
    return std::nullopt;
}

harness::BodyResult sort_unique_drops_repeated_lines() {
    harness::check_eq(run("LC_ALL=C sort -u", "3\n1\n2\n1\n3\n"), golden("unique.txt"), "unique lines");
    return std::nullopt;
}

harness::BodyResult printf_pads_numbers() {
    harness::check_eq(run("xargs printf '%05d %s\\n'", "42 x\n"), golden("padded.txt"), "padded number");
    return std::nullopt;
}

// Sorted by name.
constexpr harness::TestCase registry[] = {
    harness::case_here("printf_pads_numbers", printf_pads_numbers),
    harness::case_here("sort_orders_lines", sort_orders_lines),
    harness::case_here("sort_unique_drops_repeated_lines", sort_unique_drops_repeated_lines),
};

}  // namespace

int main(int argc, char** argv) {
    harness::SuiteHooks suite;
    suite.settings_prefix = "SORT_SUITE_";          // SORT_SUITE_THREADS, SORT_SUITE_BACKTRACE, ...
    suite.source_root = SORT_SUITE_SOURCE_ROOT;  // failed checks show as sort_suite.cpp:<line>:<column>
    harness::run_harness(registry, argc, argv, suite);
    return 0;
}
