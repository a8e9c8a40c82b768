// Windows: the conversions between UTF-8 and UTF-16 with the system's own converters.
#include "platform/wide_text.h"

#include <windows.h>

namespace harness::platform {
namespace {

// Measures, then converts: the first call with a null buffer returns the UTF-8 byte count, and the
// second fills a string of exactly that size. Empty input returns early because a zero length
// makes the call return 0, which would read here as failure.
std::optional<std::string> narrow(std::wstring_view wide, DWORD flags) {
    if (wide.empty()) return std::string();
    const int length = static_cast<int>(wide.size());
    const int size = WideCharToMultiByte(CP_UTF8, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, flags, wide.data(), length, text.data(), size, nullptr, nullptr);
    return text;
}

// The same measure-then-fill in the other direction. With MB_ERR_INVALID_CHARS, invalid UTF-8
// makes the measuring call return 0, and so the result is nothing.
std::optional<std::wstring> widen(std::string_view text, DWORD flags) {
    if (text.empty()) return std::wstring();
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, flags, text.data(), length, nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, flags, text.data(), length, wide.data(), size);
    return wide;
}

}  // namespace

std::optional<std::string> to_utf8(std::wstring_view wide) { return narrow(wide, WC_ERR_INVALID_CHARS); }

std::optional<std::wstring> to_wide(std::string_view text) { return widen(text, MB_ERR_INVALID_CHARS); }

// With flags 0 the system substitutes what it cannot convert, so value_or only covers a call that
// fails outright.
std::string to_utf8_lossy(std::wstring_view wide) { return narrow(wide, 0).value_or(std::string()); }

std::wstring to_wide_lossy(std::string_view text) { return widen(text, 0).value_or(std::wstring()); }

}  // namespace harness::platform
