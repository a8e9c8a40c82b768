#include "tests/golden_live/suite_settings.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "harness/text.h"
#include "tests/golden_live/cleanup_registry.h"
#include "tests/golden_live/golden_expectation.h"
#include "tests/golden_live/interrupt.h"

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

// Whole seconds and an optional fraction ("30", "2.5", "0.25"), above zero and at most a
// million seconds; no sign, exponent or other form.
std::optional<std::chrono::nanoseconds> read_seconds(std::string_view value) {
    const std::size_t point = value.find('.');
    const std::string_view whole = value.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : value.substr(point + 1);
    if (whole.empty() || whole.size() > 7) return std::nullopt;
    if (point != std::string_view::npos && fraction.empty()) return std::nullopt;
    const auto digits = [](std::string_view text) {
        for (char c : text) {
            if (c < '0' || c > '9') return false;
        }
        return true;
    };
    if (!digits(whole) || !digits(fraction)) return std::nullopt;
    std::int64_t nanoseconds = 0;
    for (char c : whole) nanoseconds = nanoseconds * 10 + (c - '0');
    nanoseconds *= 1'000'000'000;
    std::int64_t scale = 100'000'000;
    for (char c : fraction) {
        nanoseconds += (c - '0') * scale;  // digits past the ninth add nothing
        scale /= 10;
    }
    if (nanoseconds <= 0 || nanoseconds > std::int64_t{1'000'000} * 1'000'000'000) return std::nullopt;
    return std::chrono::nanoseconds(nanoseconds);
}

}  // namespace

std::variant<SuiteSettings, std::string> read_suite_settings(const harness::settings::Lookup& lookup) {
    SuiteSettings settings;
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
        if (!limit) return invalid(setting_names::timeout, *value, "a number of seconds above 0, such as 30 or 2.5");
        settings.timeout = *limit;
    }
    if (const auto value = lookup(setting_names::max_output)) {
        const auto bytes = harness::parse_u64(*value);
        if (!bytes || *bytes == 0 || *bytes > SIZE_MAX / 2) {
            return invalid(setting_names::max_output, *value, "a positive whole number of bytes");
        }
        settings.max_output = static_cast<std::size_t>(*bytes);
    }
    if (const auto value = lookup(setting_names::golden_dir)) settings.golden_directory = *value;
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
        install_interrupt_cleanup();
        return std::nullopt;
    };
    // Cases that fail-fast left running are never waited for: their tools and homes go now;
    // then one line per golden file that bless mode rewrote.
    hooks.finished = [] {
        clean_up_before_exit();
        for (const auto& file : take_blessed_files()) {
            const std::string line = "blessed " + display_path(file) + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
        }
        std::fflush(stderr);
    };
    return hooks;
}

}  // namespace golden_live
