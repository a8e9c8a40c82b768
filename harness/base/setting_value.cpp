/*
 * Renders setting values and filesystem paths as double-quoted text for messages. A SettingValue
 * holds either native path text or UTF-8 text, and path() and quoted() prefer the native form.
 * quoted_path quotes a POSIX path's bytes with quoted_bytes and a Windows path's UTF-16 units with
 * quoted_units, which re-encodes them as UTF-8 and escapes each unpaired surrogate.
 */
#include "harness/setting_value.h"

#include <type_traits>

#include "harness/path_text.h"
#include "harness/text.h"

namespace harness {
namespace {

// UTF-16 units in double quotes: the characters as quoted_text() writes them, each unpaired
// surrogate as \u{XXXX}.
template <class Unit>
std::string quoted_units(std::basic_string_view<Unit> units) {
    // Only a Windows build quotes UTF-16 units, so the encoder lives with its one user.
    const auto append_utf8 = [](std::string& text, char32_t c) {
        if (c < 0x80) {
            text.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (c >> 6)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | (c >> 12)));
            text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | (c >> 18)));
            text.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    };
    std::string result = "\"";
    std::string run;  // valid text not yet escaped
    for (std::size_t at = 0; at < units.size(); ++at) {
        // Masking with 0xFFFF keeps each unit to 16 bits whatever the width of `Unit`.
        const auto unit = static_cast<char32_t>(units[at]) & 0xFFFF;
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const auto next = at + 1 < units.size() ? static_cast<char32_t>(units[at + 1]) & 0xFFFF : 0;
        // A high surrogate followed by a low one forms one code point, and the low unit is
        // consumed: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (high && next >= 0xDC00 && next <= 0xDFFF) {
            append_utf8(run, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            ++at;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            const std::string escaped = quoted_text(run);
            result.append(escaped, 1, escaped.size() - 2);
            run.clear();
            result += "\\u{" + hex_text(unit, 4) + "}";
        } else {
            append_utf8(run, unit);
        }
    }
    const std::string escaped = quoted_text(run);
    result.append(escaped, 1, escaped.size() - 2);
    return result + "\"";
}

}  // namespace

SettingValue SettingValue::not_text(Native native) {
    SettingValue value;
    value.native_ = std::move(native);
    return value;
}

std::filesystem::path SettingValue::path() const {
    if (native_) return std::filesystem::path(*native_);
    if (text_) return path_from_utf8(*text_);
    return {};
}

std::string SettingValue::quoted() const {
    if (native_) return quoted_path(std::filesystem::path(*native_));
    // With neither form set, the value quotes as empty text.
    return quoted_text(text_.value_or(std::string()));
}

std::string quoted_path(const std::filesystem::path& path) {
    using Unit = std::filesystem::path::value_type;
    const auto& native = path.native();
    if constexpr (sizeof(Unit) == 1) {
        // POSIX: the path is bytes.
        return quoted_bytes(std::string_view(reinterpret_cast<const char*>(native.data()), native.size()));
    } else {
        // Windows: the path is UTF-16.
        return quoted_units(std::basic_string_view<Unit>(native));
    }
}

}  // namespace harness
