// A tiny suite for the tests of golden_discover_cases: a few passing cases, an ignored one, one
// that fails when TINY_SUITE_FAIL is set, one that checks the environment and working directory
// of its test, and two that meet each other when TINY_SUITE_RENDEZVOUS names a directory, so that
// they pass only when they run at the same time. A build may add cases in extra_cases.inc.
// TINY_SUITE_DROP names a case that the program leaves out, as if it had been removed since the
// listing. The harness's settings are named TINY_THREADS, TINY_TOTAL_SHARDS, ...
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/harness.h"

namespace {

harness::BodyResult passes() { return std::nullopt; }

harness::BodyResult fails_on_request() {
    harness::check(std::getenv("TINY_SUITE_FAIL") == nullptr, "TINY_SUITE_FAIL asks this case to fail");
    return std::nullopt;
}

harness::BodyResult must_not_run() { return std::string("an ignored case ran"); }

harness::BodyResult sees_its_test_properties() {
    const char* greeting = std::getenv("TINY_SUITE_GREETING");
    harness::check(greeting != nullptr && std::string(greeting) == "hello", "TINY_SUITE_GREETING should be hello");
    harness::check(std::filesystem::exists("working_directory_marker"),
                   "the working directory should hold working_directory_marker");
    return std::nullopt;
}

// Leaves `mine` in the meeting directory and waits for `theirs`, at most TINY_SUITE_RENDEZVOUS_SECONDS
// (default 60).
harness::BodyResult meet(const char* mine, const char* theirs) {
    const char* directory = std::getenv("TINY_SUITE_RENDEZVOUS");
    if (directory == nullptr) return std::nullopt;
    const std::filesystem::path meeting(directory);
    std::filesystem::create_directories(meeting);
    std::ofstream(meeting / mine).put('x');
    const char* limit = std::getenv("TINY_SUITE_RENDEZVOUS_SECONDS");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit ? std::atoi(limit) : 60);
    while (!std::filesystem::exists(meeting / theirs)) {
        if (std::chrono::steady_clock::now() > deadline) return std::string("nobody came: ") + theirs;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}
harness::BodyResult rendezvous_left() { return meet("left", "right"); }
harness::BodyResult rendezvous_right() { return meet("right", "left"); }

constexpr std::string_view source = "unittests\\discovery\\tiny_suite.cpp";

harness::TestCase ignored(harness::TestCase test_case) {
    test_case.ignore = true;
    return test_case;
}

// In name order, as a registry is.
const harness::TestCase cases[] = {
    harness::integration_test("alpha_passes", source, 1, passes),
    harness::integration_test("beta_fails_on_request", source, 2, fails_on_request),
    harness::integration_test("delta_sees_its_test_properties", source, 3, sees_its_test_properties),
    ignored(harness::integration_test("gamma_ignored", source, 4, must_not_run)),
    harness::integration_test("rendezvous_left", source, 5, rendezvous_left),
    harness::integration_test("rendezvous_right", source, 6, rendezvous_right),
#include "extra_cases.inc"
};

}  // namespace

int main(int argc, char** argv) {
    const char* dropped = std::getenv("TINY_SUITE_DROP");
    std::vector<harness::TestCase> registry;
    for (const harness::TestCase& test_case : cases) {
        if (dropped == nullptr || test_case.name != dropped) registry.push_back(test_case);
    }
    harness::SuiteHooks suite;
    suite.settings_prefix = "TINY_";
    harness::run_harness(registry, argc, argv, suite);
    return 0;
}
