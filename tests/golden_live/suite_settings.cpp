#include "tests/golden_live/suite_settings.h"

#include <optional>
#include <utility>

#include "harness/file_io.h"

#ifndef GL_PROJECT_ROOT
#error "the build names the project root in GL_PROJECT_ROOT"
#endif

namespace golden_live {

harness::GoldenSetup golden_setup() {
    harness::GoldenSetup setup;
    setup.settings_prefix = "GOLDEN_LIVE_";
    setup.directory = harness::path_from_utf8(GL_PROJECT_ROOT "/tests/golden/live");
    setup.display_root = harness::path_from_utf8(GL_PROJECT_ROOT);
    return setup;
}

harness::GoldenSuite& golden_suite() {
    static harness::GoldenSuite suite(golden_setup());
    return suite;
}

harness::Expected<SuiteSettings> read_suite_settings(const harness::settings::Lookup& lookup) {
    return harness::read_golden_settings(golden_setup(), lookup);
}

const SuiteSettings& suite_settings() { return golden_suite().settings(); }

void install_suite_settings(const SuiteSettings& settings) { golden_suite().install(settings); }

harness::SuiteHooks suite_hooks() {
    harness::SuiteHooks own;
    // Failed checks are shown relative to the project: tests\golden_live.cpp:80:5.
    own.source_root = GL_PROJECT_ROOT "/";
    own.path_separator = '\\';
    // Each case's report shows its own thread: a new one per case, whatever GOLDEN_TEST_POOL says.
    own.case_threads = harness::CaseThreads::OnePerCase;
    // A case's home is removed before its result is taken, unless GOLDEN_TEST_BACKGROUND_REMOVAL=1.
    own.remove_homes_in_background = false;
    // Homes that killed runs left are removed without a word: the report's bytes stay as they are.
    own.report_stale_homes = false;
    // The harness ends the tools and removes the homes of a run cut short before the blessed files
    // are listed, and looks after interrupts itself.
    return golden_suite().hooks(std::move(own));
}

}  // namespace golden_live
