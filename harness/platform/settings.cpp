/*
 * Environment lookup, error sentences for bad setting values, and reading on/off switches in three
 * forms.
 */
#include "harness/settings.h"

#include "platform/system.h"

namespace harness::settings {

Lookup process_environment() {
    return [](const std::string& name) { return platform::environment_variable(name); };
}

// The sentence is "the setting NAME is" and the quoted value, followed by `why`, which brings its
// own leading punctuation.
Error setting_error(std::string_view name, const SettingValue& value, std::string_view why) {
    return {make_error_code(HarnessErrc::InvalidSetting),
            "the setting " + std::string(name) + " is " + value.quoted() + std::string(why)};
}

Error invalid_setting(std::string_view name, const SettingValue& value, std::string_view should_be) {
    return setting_error(name, value, ", but it should be " + std::string(should_be));
}

Error not_text_setting(std::string_view name, const SettingValue& value) {
    return invalid_setting(name, value, "valid Unicode text");
}

Expected<bool> read_switch(std::string_view name, const SettingValue& value, bool default_value, SwitchForm form) {
    // Only the ZeroOrOne form refuses a value that is not valid text.
    if (form == SwitchForm::ZeroOrOne && value.is_not_text()) return not_text_setting(name, value);
    if (!value) return default_value;
    if (*value == "0") return false;
    if (*value == "1") return true;
    // For anything other than "0" and "1", ZeroOrOne takes empty as the default and refuses the
    // rest. AnyTextButZero takes anything as true, even empty. AnyTextButZeroOrEmpty takes empty
    // as the default.
    switch (form) {
        case SwitchForm::ZeroOrOne:
            if (value->empty()) return default_value;
            return invalid_setting(name, value, "0 or 1");
        case SwitchForm::AnyTextButZero: return true;
        case SwitchForm::AnyTextButZeroOrEmpty: return value->empty() ? default_value : true;
    }
    return default_value;
}

}  // namespace harness::settings
