// A small suite for end-to-end tests of the harness as a program: its registry is chosen by the
// PROBE_SUITE environment variable, the command line goes to the harness unchanged.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string_view>

#include "harness/harness.h"

namespace {

harness::BodyResult passes() { return std::nullopt; }

harness::BodyResult prints_then_terminates() {
    std::cout << "printed before terminate\n";
    std::terminate();
}

harness::BodyResult fails() {
    std::cout << "output of a failing case\n";
    harness::check_eq(3, 1, "exit code mismatch for probe");
    return std::nullopt;
}

constexpr std::string_view source = "unittests\\runner\\probe_suite.cpp";

const harness::TestCase passing[] = {
    harness::integration_test("a_passes", source, 1, passes),
    harness::integration_test("b_passes", source, 2, passes),
    harness::integration_test("c_passes", source, 3, passes),
};
const harness::TestCase terminating[] = {
    harness::integration_test("prints_then_terminates", source, 1, prints_then_terminates),
};
const harness::TestCase failing[] = {
    harness::integration_test("a_passes", source, 1, passes),
    harness::integration_test("b_fails", source, 2, fails),
};

}  // namespace

int main(int argc, char** argv) {
    const char* choice = std::getenv("PROBE_SUITE");
    const std::string_view suite = choice != nullptr ? choice : "passing";
    if (suite == "terminating") {
        harness::run_harness(terminating, argc, argv);
    } else if (suite == "failing") {
        harness::run_harness(failing, argc, argv);
    } else {
        harness::run_harness(passing, argc, argv);
    }
    return 0;
}
