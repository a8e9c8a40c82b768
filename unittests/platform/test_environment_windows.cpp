// Windows: the test process's environment in UTF-16, in both copies that a program reads: the
// C runtime's (getenv) and the system's (GetEnvironmentVariableW, and what children inherit).
#include "unittests/platform/test_environment.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdlib.h>

#include <string>

namespace harness::testing {
namespace {

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

}  // namespace

void set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
    const std::wstring wide_name = widen(name);
    // The runtime updates the system's copy too, but takes an empty value as "remove".
    _wputenv_s(wide_name.c_str(), value ? widen(*value).c_str() : L"");
    SetEnvironmentVariableW(wide_name.c_str(), value ? widen(*value).c_str() : nullptr);
}

}  // namespace harness::testing
