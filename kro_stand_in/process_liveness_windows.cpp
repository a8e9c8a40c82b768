// Windows: a process object that can still be opened and reports no exit code is running.
#include "kro_stand_in/process_liveness.h"

#include <limits>

#ifndef NOMINMAX  // the MinGW-w64 C++ library defines it already
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace kro {

bool process_is_running(std::int64_t pid) {
    if (pid <= 0 || pid > static_cast<std::int64_t>(std::numeric_limits<DWORD>::max())) return false;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        // Access denied: the process exists but belongs to someone else.
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    }
    DWORD exit_code = 0;
    const BOOL queried = ::GetExitCodeProcess(process, &exit_code);
    ::CloseHandle(process);
    // A process that ended with the code 259 (STILL_ACTIVE) itself is counted as running; the
    // documented limit of GetExitCodeProcess.
    return queried != FALSE && exit_code == STILL_ACTIVE;
}

}  // namespace kro
