// The suite's own environment settings, read once before any case runs: golden-file blessing,
// the readable diff, the time limit of one tool run, the bound on what one run keeps and the
// golden directory.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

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

struct SuiteSettings {
    bool bless = false;
    bool diff = false;
    // The longest one tool run may take, draining included; none when absent.
    std::optional<std::chrono::nanoseconds> timeout;
    // What one tool run keeps of each output stream; the rest is read and dropped. A setting
    // beyond what memory holds keeps SIZE_MAX / 2.
    std::size_t max_output = std::size_t{64} << 20;
    // The golden directory to read and bless instead of the project's, in the form the system
    // gave it (its bytes on POSIX, its UTF-16 on Windows, text or not); empty for the project's own.
    std::filesystem::path golden_directory;
};

// Reads every setting through `lookup`: the settings, or the text of the first invalid one
// (without "error: "). Every setting but the golden directory, a path, must be text.
std::variant<SuiteSettings, std::string> read_suite_settings(const harness::settings::Lookup& lookup);

// The settings in force: the defaults until install_suite_settings() has run. Installed once by
// the suite's entry before any case thread starts; read by the cases and their support.
const SuiteSettings& suite_settings();
void install_suite_settings(const SuiteSettings& settings);

// The suite's hooks around a run: its settings read and installed before any case; after the run
// one line "blessed <path>" on standard error per golden file that bless mode rewrote.
harness::SuiteHooks suite_hooks();

}  // namespace golden_live
