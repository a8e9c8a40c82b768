// Windows: a console control handler, which the system runs on a thread of its own, so the
// clean-up runs in ordinary thread context. The handler then ends the program itself with
// STATUS_CONTROL_C_EXIT, the status Windows' default handler gives a program that an interrupt
// ended, rather than handing the event on to that default handler: Wine's ends the program with
// status 0, which a shell or CI takes for success.
#include <windows.h>

#include <mutex>

#include "tests/golden_live/cleanup_registry.h"
#include "tests/golden_live/interrupt.h"

namespace golden_live {
namespace {

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            clean_up_before_exit();
            // Terminated, not exited: ExitProcess stops the case threads wherever they are,
            // perhaps holding a lock that the C runtime's clean-up at exit then waits for.
            ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void install_interrupt_cleanup() {
    static std::once_flag once;
    std::call_once(once, [] { ::SetConsoleCtrlHandler(on_console_event, TRUE); });
}

}  // namespace golden_live
