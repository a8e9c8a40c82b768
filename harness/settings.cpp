#include "harness/settings.h"

#include "harness/platform/system.h"

namespace harness::settings {

Lookup process_environment() {
    return [](const std::string& name) { return platform::environment_variable(name); };
}

std::string not_text_message(std::string_view name, const SettingValue& value) {
    return "the setting " + std::string(name) + " is " + value.quoted() + ", but it should be valid Unicode text";
}

}  // namespace harness::settings
