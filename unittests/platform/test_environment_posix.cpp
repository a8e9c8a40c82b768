// POSIX: the test process's environment through setenv and unsetenv.
#include "unittests/platform/test_environment.h"

#include <stdlib.h>

namespace harness::testing {

void set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

}  // namespace harness::testing
