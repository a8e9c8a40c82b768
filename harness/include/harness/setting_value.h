// What one environment setting holds: nothing, text, or a value that is set but is not text
// (bytes that are not UTF-8 on POSIX, UTF-16 with an unpaired surrogate on Windows). Paths keep
// such a value in the system's own form; every other setting refuses it by name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace harness {

class SettingValue {
public:
    using Native = std::filesystem::path::string_type;

    // Unset.
    SettingValue() = default;
    SettingValue(std::nullopt_t) {}
    // Set, as text (UTF-8).
    SettingValue(std::string text) : text_(std::move(text)) {}
    SettingValue(const char* text) : text_(std::string(text)) {}
    // Unset or text: how lookups that only know text (tests, the suite's own) answer.
    SettingValue(std::optional<std::string> text) : text_(std::move(text)) {}
    // Set, but not valid text: the system's own bytes (POSIX) or UTF-16 units (Windows).
    static SettingValue not_text(Native native);

    bool is_set() const { return text_.has_value() || native_.has_value(); }
    bool is_text() const { return text_.has_value(); }
    bool is_not_text() const { return native_.has_value(); }

    // The value seen as std::optional<std::string>: the text, and nothing when the setting is
    // unset or not text. Settings that treat a value that is not text as unset read it so.
    const std::optional<std::string>& text() const { return text_; }
    bool has_value() const { return text_.has_value(); }
    explicit operator bool() const { return text_.has_value(); }
    const std::string& operator*() const { return *text_; }
    const std::string* operator->() const { return &*text_; }
    std::string value_or(std::string fallback) const { return text_ ? *text_ : std::move(fallback); }
    operator std::optional<std::string>() const { return text_; }

    // The value as a path built from its own form, text or not: the same bytes (POSIX) or UTF-16
    // units (Windows) the process was given. Empty when unset.
    std::filesystem::path path() const;

    // The value in double quotes as messages show it: text as quoted_text() writes it; in a value
    // that is not text each byte outside UTF-8 as \xXX, each unpaired surrogate as \u{XXXX}.
    std::string quoted() const;

    friend bool operator==(const SettingValue&, const SettingValue&) = default;
    // Unset or text against a lookup's answer; never equal when this value is not text.
    friend bool operator==(const SettingValue& value, const std::optional<std::string>& text) {
        return !value.native_ && value.text_ == text;
    }

private:
    std::optional<std::string> text_;
    std::optional<Native> native_;  // only for a value that is not text
};

// A path in double quotes as messages show it, with the escapes of SettingValue::quoted().
std::string quoted_path(const std::filesystem::path& path);

}  // namespace harness
