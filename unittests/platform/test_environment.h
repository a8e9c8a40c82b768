// Sets and removes environment variables of the test process, for the tests of the platform's
// environment reading. Not thread-safe: call it while no other thread reads the environment.
#pragma once

#include <optional>
#include <string>

namespace harness::testing {

// Sets `name` to `value` (UTF-8), or removes it when `value` is empty-optional.
void set_environment_variable(const std::string& name, const std::optional<std::string>& value);

}  // namespace harness::testing
