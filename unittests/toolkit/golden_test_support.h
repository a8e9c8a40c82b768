// Small fixtures of the golden toolkit's tests: an environment setting for one test, a lookup of
// fixed settings, and catching the stop of a failed check.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "harness/checks.h"
#include "harness/settings.h"
#include "platform/system.h"
#include "unittests/platform/test_environment.h"

namespace harness::testing {

// Sets (or, with nullopt, unsets) one environment variable and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value)
        : name_(std::move(name)), old_(platform::environment_variable(name_).text()) {
        set_environment_variable(name_, value);
    }
    ~ScopedEnv() { set_environment_variable(name_, old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The failure with which `body` stopped, or nothing when it returned.
template <class F>
std::optional<CaseFailure> failure_of(F&& body) {
    try {
        body();
    } catch (const CaseFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

// A lookup that knows exactly `values`.
inline settings::Lookup lookup_of(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
        const auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

}  // namespace harness::testing
