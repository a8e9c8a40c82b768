// Windows parts of the fault double of the tool.
#include "unittests/suite/fault_kro_platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <string>

namespace fault_kro {

std::vector<std::string> arguments(int argc, char** argv) {
    int count = 0;
    // The arguments are split from the UTF-16 command line; if that fails, main's argv is used
    // unchanged.
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) {
        // With length -1 the count includes the terminating zero. For example, L"ab" gives 3.
        const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        // On a failed conversion the length is 0; a one-byte buffer still leaves an empty string
        // after pop_back.
        std::string text(length > 0 ? static_cast<std::size_t>(length) : 1u, '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), length, nullptr, nullptr);
        text.pop_back();  // the terminating zero
        result.push_back(std::move(text));
    }
    LocalFree(wide);
    return result;
}

void prepare_standard_streams() {
    // Binary mode keeps "\n" from becoming "\r\n", so flood, garbage and echo-stdin pass their
    // bytes unchanged.
    for (int fd : {0, 1, 2}) (void)_setmode(fd, _O_BINARY);
}

void end_abruptly() {
    // STATUS_CONTROL_C_EXIT: what a process ended from outside commonly reports.
    TerminateProcess(GetCurrentProcess(), 0xC000013A);
    // Reached only if TerminateProcess returns; it keeps the function from returning.
    ExitProcess(0xC000013A);
}

std::string open_descriptors() { return {}; }

namespace {

// An event that a handler reports handled goes to no other handler and not to the default one,
// which would end the process.
BOOL WINAPI swallow_console_event(DWORD) { return TRUE; }

}  // namespace

// TRUE adds the handler to the process's list rather than removing it.
void ignore_interrupts() { SetConsoleCtrlHandler(swallow_console_event, TRUE); }

long process_id() { return static_cast<long>(GetCurrentProcessId()); }

std::string write_to_terminal() {
    // CONOUT$ names the console's screen buffer even when standard output is redirected; it fails
    // when the process has no console.
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) {
        return "cannot open the terminal: error " + std::to_string(GetLastError());
    }
    constexpr char line[] = "fault_kro was here\r\n";
    DWORD written = 0;
    // sizeof counts the terminating zero, so 21 - 1 = 20 bytes are written.
    WriteFile(console, line, sizeof line - 1, &written, nullptr);
    CloseHandle(console);
    return "opened the terminal";
}

long start_helper() {
    // lpEnvironment is null below, so the child inherits these changes: it runs in mode sleep and
    // starts no helper of its own.
    SetEnvironmentVariableW(L"FAULT_KRO_MODE", L"sleep");
    SetEnvironmentVariableW(L"FAULT_KRO_GRANDCHILD", nullptr);
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    // A length equal to the buffer size means the path was cut short.
    if (length == 0 || length >= MAX_PATH * 4) return -1;
    // CreateProcessW may write into the command line, so it needs a writable buffer. The program
    // comes from path; "live" is its only argument.
    std::wstring command_line = L"fault_kro live";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Together with bInheritHandles TRUE, the helper writes into the same pipes and keeps them
    // open while it sleeps.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        return -1;
    }
    // Closing the handles does not end the helper; only its id is reported.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(process.dwProcessId);
}

}  // namespace fault_kro
