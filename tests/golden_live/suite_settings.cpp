#include "tests/golden_live/suite_settings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "harness/text.h"
#include "tests/golden_live/golden_expectation.h"

namespace golden_live {

namespace {

SuiteSettings installed;

std::string invalid(const char* name, std::string_view value, std::string_view should_be) {
    return std::string("the setting ") + name + " is " + harness::quoted_text(value) + ", but it should be " +
           std::string(should_be);
}

// "0" or "1"; an empty value counts as unset.
std::optional<bool> read_switch(std::string_view value) {
    if (value.empty() || value == "0") return false;
    if (value == "1") return true;
    return std::nullopt;
}

// The longest time limit: about 31 years. A deadline is the start of a run on the monotonic clock
// plus the limit, in nanoseconds of 64 bits; this keeps it far from their end.
constexpr std::uint64_t most_seconds = 1'000'000'000;

// A number of seconds (harness::parse_decimal) from 1 ns to most_seconds; digits past the ninth
// of the fraction add nothing.
std::optional<std::chrono::nanoseconds> read_seconds(std::string_view value) {
    const auto number = harness::parse_decimal(value);
    if (!number || number->whole > most_seconds) return std::nullopt;
    std::int64_t nanoseconds = static_cast<std::int64_t>(number->whole) * 1'000'000'000;
    std::int64_t scale = 100'000'000;
    for (std::size_t at = 0; at < number->fraction.size() && at < 9; ++at) {
        nanoseconds += (number->fraction[at] - '0') * scale;
        scale /= 10;
    }
    if (nanoseconds <= 0 || nanoseconds > static_cast<std::int64_t>(most_seconds) * 1'000'000'000) {
        return std::nullopt;
    }
    return std::chrono::nanoseconds(nanoseconds);
}

// More than any memory holds: a larger bound keeps everything all the same.
constexpr std::uint64_t most_output = SIZE_MAX / 2;

}  // namespace

std::variant<SuiteSettings, std::string> read_suite_settings(const harness::settings::Lookup& lookup) {
    SuiteSettings settings;
    // Every setting but the directory must be text; the directory is a path and is used as the
    // system gave it.
    for (const char* name : {setting_names::bless, setting_names::diff, setting_names::timeout,
                             setting_names::max_output}) {
        if (const auto value = lookup(name); value.is_not_text()) return harness::settings::not_text_message(name, value);
    }
    for (const auto& [name, target] : {std::pair{setting_names::bless, &settings.bless},
                                       std::pair{setting_names::diff, &settings.diff}}) {
        if (const auto value = lookup(name)) {
            const auto on = read_switch(*value);
            if (!on) return invalid(name, *value, "0 or 1");
            *target = *on;
        }
    }
    if (const auto value = lookup(setting_names::timeout)) {
        const auto limit = read_seconds(*value);
        if (!limit) {
            return invalid(setting_names::timeout, *value,
                           "a number of seconds from 0.000000001 to " + std::to_string(most_seconds) +
                               ", such as 30 or 2.5");
        }
        settings.timeout = *limit;
    }
    if (const auto value = lookup(setting_names::max_output)) {
        const auto bytes = harness::parse_u64(*value);
        if (!bytes || *bytes == 0) {
            return invalid(setting_names::max_output, *value,
                           "a whole number of bytes from 1 to " + std::to_string(UINT64_MAX));
        }
        settings.max_output = static_cast<std::size_t>(std::min(*bytes, most_output));
    }
    settings.golden_directory = lookup(setting_names::golden_dir).path();
    return settings;
}

const SuiteSettings& suite_settings() { return installed; }

void install_suite_settings(const SuiteSettings& settings) { installed = settings; }

harness::SuiteHooks suite_hooks() {
    harness::SuiteHooks hooks;
    // Failed checks are shown relative to the project: tests\golden_live.cpp:80:5.
    hooks.source_root = GL_PROJECT_ROOT "/";
    hooks.path_separator = '\\';
    hooks.prepare = [](const harness::settings::Lookup& lookup) -> std::optional<std::string> {
        auto settings = read_suite_settings(lookup);
        if (auto* message = std::get_if<std::string>(&settings)) return *message;
        install_suite_settings(std::get<SuiteSettings>(settings));
        return std::nullopt;
    };
    // One line per golden file that bless mode rewrote.
    hooks.finished = [] {
        for (const auto& file : take_blessed_files()) {
            const std::string line = "blessed " + display_path(file) + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
        }
        std::fflush(stderr);
    };
    return hooks;
}

}  // namespace golden_live
