// The suite's golden files and environment settings: the library's golden support (golden.h)
// with kro's prefix GOLDEN_LIVE_ and its directory tests/golden/live, read once before any case
// runs.
#pragma once

#include "harness/error.h"
#include "harness/expected.h"
#include "harness/golden.h"
#include "harness/harness.h"
#include "harness/settings.h"

namespace golden_live {

namespace setting_names {
inline constexpr const char* bless = "GOLDEN_LIVE_BLESS";            // "1": rewrite golden files
inline constexpr const char* diff = "GOLDEN_LIVE_DIFF";              // "1": a line diff per mismatch
inline constexpr const char* timeout = "GOLDEN_LIVE_TIMEOUT";        // seconds, a decimal above 0
inline constexpr const char* max_output = "GOLDEN_LIVE_MAX_OUTPUT";  // bytes kept per stream
inline constexpr const char* golden_dir = "GOLDEN_LIVE_GOLDEN_DIR";  // another golden directory
}  // namespace setting_names

using SuiteSettings = harness::GoldenSettings;

// The suite's golden setup: the prefix GOLDEN_LIVE_, the golden directory tests/golden/live
// under the project root recorded at build time, files shown relative to that root, no diff
// unless asked for.
harness::GoldenSetup golden_setup();

// The one golden suite of the program, set up as above.
harness::GoldenSuite& golden_suite();

// Reads every setting through `lookup`: the settings, or the error of the first invalid one.
harness::Expected<SuiteSettings> read_suite_settings(const harness::settings::Lookup& lookup);

// The settings in force: the defaults until install_suite_settings() has run. Installed once by
// the suite's entry before any case thread starts; read by the cases and their support.
const SuiteSettings& suite_settings();
void install_suite_settings(const SuiteSettings& settings);

// The suite's hooks around a run: its settings read and installed before any case; after the run
// one line "blessed <path>" on standard error per golden file that bless mode rewrote.
harness::SuiteHooks suite_hooks();

}  // namespace golden_live
