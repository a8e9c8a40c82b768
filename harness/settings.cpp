/*
 * Gives the process-environment lookup and the wording of setting errors, each message built on
 * the one before it.
 */
#include "harness/settings.h"

#include "harness/platform/system.h"

namespace harness::settings {

Lookup process_environment() {
    return [](const std::string& name) { return platform::environment_variable(name); };
}

std::string setting_is(std::string_view name, const SettingValue& value) {
    return "the setting " + std::string(name) + " is " + value.quoted();
}

std::string should_be_message(std::string_view name, const SettingValue& value, std::string_view should_be) {
    return setting_is(name, value) + ", but it should be " + std::string(should_be);
}

std::string not_text_message(std::string_view name, const SettingValue& value) {
    // Gives, for example, "the setting NAME is VALUE, but it should be valid Unicode text", with
    // the value as quoted() renders it.
    return should_be_message(name, value, "valid Unicode text");
}

}  // namespace harness::settings
