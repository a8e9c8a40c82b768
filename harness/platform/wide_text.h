// UTF-8 and the UTF-16 of the Windows system calls, converted in one place.
// wide_text_windows.cpp implements it; only Windows files use it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harness::platform {

// UTF-16 from the system to UTF-8; nothing when the text holds an unpaired surrogate.
std::optional<std::string> to_utf8(std::wstring_view wide);

// UTF-8 to UTF-16 for the system; nothing when the text is not valid UTF-8.
std::optional<std::wstring> to_wide(std::string_view text);

// The lossy forms, for texts that need no exact round trip (messages, names the system writes):
// what cannot be converted becomes U+FFFD.
std::string to_utf8_lossy(std::wstring_view wide);
std::wstring to_wide_lossy(std::string_view text);

}  // namespace harness::platform
