#include "harness/settings.h"

#include "harness/platform/system.h"

namespace harness::settings {

Lookup process_environment() {
    return [](const std::string& name) { return platform::environment_variable(name); };
}

}  // namespace harness::settings
