// Windows: the test process's environment in UTF-16, in both copies that a program reads: the
// C runtime's (getenv) and the system's (GetEnvironmentVariableW, and what children inherit).
#include "unittests/platform/test_environment.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdlib.h>

#include <string>

#include "platform/system.h"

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

// The texts are the system's own, which differ between Windows versions and languages.
SystemError missing_directory_error() {
    return {ERROR_PATH_NOT_FOUND, platform::os_error_message(ERROR_PATH_NOT_FOUND)};
}

SystemError broken_pipe_error() { return {ERROR_BROKEN_PIPE, platform::os_error_message(ERROR_BROKEN_PIPE)}; }

SystemError missing_file_error() { return {ERROR_FILE_NOT_FOUND, platform::os_error_message(ERROR_FILE_NOT_FOUND)}; }

SystemError directory_read_error() { return {ERROR_ACCESS_DENIED, platform::os_error_message(ERROR_ACCESS_DENIED)}; }

SystemError access_denied_error() { return {ERROR_ACCESS_DENIED, platform::os_error_message(ERROR_ACCESS_DENIED)}; }

// WSAEWOULDBLOCK, the code the harness takes for "a limit on threads was reached".
SystemError thread_limit_error() { return {10035, platform::os_error_message(10035)}; }

SystemError not_permitted_error() { return {ERROR_ACCESS_DENIED, platform::os_error_message(ERROR_ACCESS_DENIED)}; }

bool posix_system() { return false; }

bool has_attribute_console() { return true; }

std::string system_thread_name() {
    using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto get_description = reinterpret_cast<GetThreadDescriptionFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (get_description == nullptr) return {};
    PWSTR description = nullptr;
    if (FAILED(get_description(GetCurrentThread(), &description)) || description == nullptr) return {};
    std::string name;
    for (const wchar_t* unit = description; *unit != L'\0'; ++unit) name += static_cast<char>(*unit);  // ASCII names
    LocalFree(description);
    return name;
}

}  // namespace harness::testing
