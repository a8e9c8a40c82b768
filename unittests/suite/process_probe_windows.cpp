// Windows: a process runs while its exit code reads STILL_ACTIVE.
#include <windows.h>

#include "unittests/suite/process_probe.h"

namespace golden_live::testing {

// An id that OpenProcess cannot open counts as ended, and so does a failed GetExitCodeProcess.
bool process_running(long id) {
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return false;
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
}

// An id that cannot be opened is left alone; a process that is ended reports exit code 1.
void end_process(long id) {
    HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return;
    ::TerminateProcess(process, 1);
    ::CloseHandle(process);
}

}  // namespace golden_live::testing
