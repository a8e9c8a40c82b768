// Small fixtures shared by the suite's tests: environment settings for one test, a private
// scratch directory, and catching the stop of a failed check.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "harness/checks.h"
#include "harness/platform/system.h"
#include "tests/golden_live/temp_directory.h"
#include "unittests/platform/test_environment.h"

namespace golden_live::testing {

// Sets (or, with nullopt, unsets) one environment variable and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value)
        : name_(std::move(name)), old_(harness::platform::environment_variable(name_)) {
        apply(value);
    }
    ~ScopedEnv() { apply(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void apply(const std::optional<std::string>& value) {
        harness::testing::set_environment_variable(name_, value);
    }
    std::string name_;
    std::optional<std::string> old_;
};

// A scratch directory removed at the end of the test.
class ScratchDir {
public:
    ScratchDir() : path_(create_private_temp_directory("suite_test.").path) {}
    ~ScratchDir() { remove_tree(path_); }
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

}  // namespace golden_live::testing
