// Two cases of a suite built against the installed harness; one fails when CONSUMER_FAIL is set,
// at the line marked below, whose position the driver looks for in the report.
#include <cstdlib>

#include "harness/harness.h"

namespace {

harness::BodyResult passes() {
    harness::check_eq(1 + 1, 2, "sum");
    return std::nullopt;
}

harness::BodyResult fails_on_request() {
    harness::check(std::getenv("CONSUMER_FAIL") == nullptr, "CONSUMER_FAIL asks this case to fail");  // failing line
    return std::nullopt;
}

constexpr harness::TestCase registry[] = {
    harness::case_here("fails_on_request", fails_on_request),
    harness::case_here("passes", passes),
};

}  // namespace

int main(int argc, char** argv) {
    harness::SuiteHooks suite;
    suite.settings_prefix = "CONSUMER_";
    suite.source_root = CONSUMER_SOURCE_ROOT;
    harness::run_harness(registry, argc, argv, suite);
    return 0;
}
