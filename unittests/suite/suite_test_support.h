// Small fixtures shared by the suite's tests: environment settings for one test, the suite's
// settings for one test, a private scratch directory, catching the stop of a failed check, and
// waiting for what other processes do.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "harness/checks.h"
#include "harness/temp_directory.h"
#include "platform/system.h"
#include "tests/golden_live/suite_settings.h"
#include "unittests/platform/test_environment.h"

namespace golden_live::testing {

// Sets (or, with nullopt, unsets) one environment variable and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value)
        : name_(std::move(name)), old_(harness::platform::environment_variable(name_).text()) {
        apply(value);
    }
    ~ScopedEnv() { apply(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void apply(const std::optional<std::string>& value) { harness::testing::set_environment_variable(name_, value); }
    std::string name_;
    std::optional<std::string> old_;
};

// The suite's settings (suite_settings.h), which the whole process shares, set for the life of
// the object; then the defaults again, and no blessed file left listed.
class InstalledSuiteSettings {
public:
    explicit InstalledSuiteSettings(const SuiteSettings& settings) { install_suite_settings(settings); }
    ~InstalledSuiteSettings() {
        install_suite_settings(harness::default_golden_settings(golden_setup()));
        (void)golden_suite().take_blessed_files();
    }
    InstalledSuiteSettings(const InstalledSuiteSettings&) = delete;
    InstalledSuiteSettings& operator=(const InstalledSuiteSettings&) = delete;
};

// A scratch directory removed at the end of the test.
class ScratchDir {
public:
    ScratchDir() : path_(harness::create_private_temp_directory("suite_test.").path) {}
    ~ScratchDir() { harness::remove_tree(path_); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The failure with which `body` stopped, or nothing when it returned.
template <class F>
std::optional<harness::CaseFailure> failure_of(F&& body) {
    try {
        body();
    } catch (const harness::CaseFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

inline std::size_t entries(const std::filesystem::path& directory) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++count;
    return count;
}

// Every path below `directory`, one per line, for the message of a check that it is empty.
inline std::string entry_names(const std::filesystem::path& directory) {
    std::string names;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(directory, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        names += it->path().string() + "\n";
    }
    return names;
}

// Polls until `condition` holds or a generous minute has passed; whether it held.
template <class F>
bool eventually(F&& condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace golden_live::testing
