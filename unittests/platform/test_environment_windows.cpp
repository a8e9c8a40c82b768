// Windows: the test process's environment through SetEnvironmentVariableW, in UTF-16.
#include "unittests/platform/test_environment.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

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
    SetEnvironmentVariableW(widen(name).c_str(), value ? widen(*value).c_str() : nullptr);
}

}  // namespace harness::testing
