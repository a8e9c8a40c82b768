// Windows: a console control handler, which the system runs on a thread of its own, so the
// clean-up runs in ordinary thread context. Returning FALSE afterwards hands the event on to the
// default handler, which ends the program as an interrupt ends it (STATUS_CONTROL_C_EXIT); after
// CTRL_CLOSE_EVENT the system ends the program anyway.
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
            return FALSE;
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
