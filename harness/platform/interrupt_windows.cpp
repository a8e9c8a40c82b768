// Windows: a console control handler, which the system runs on a thread of its own, so the
// clean-up runs in ordinary thread context. The handler then ends the program itself with
// STATUS_CONTROL_C_EXIT, the status Windows' default handler gives a program that an interrupt
// ended, rather than handing the event on to that default handler: Wine's ends the program with
// status 0, which a shell or CI takes for success.
//
// When the program ends on its own, exit waits for a handler that has begun, so that the program
// ends by the interrupt and not with its own status; the system ends every other thread once exit
// is past that point, so an event later than that can still be lost.
#include <windows.h>

#include <cstdlib>
#include <mutex>

#include "harness/extend/cleanup.h"
#include "harness/extend/interrupt.h"

namespace harness {
namespace {

// Held by a handler from the start of its work until the program ends.
std::mutex& handling() {
    static std::mutex* const instance = new std::mutex;  // never destroyed: used during exit
    return *instance;
}

// Run by exit, in the thread that calls it, and by hand_back_interrupts().
void wait_for_a_handler() { const std::lock_guard wait(handling()); }

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            handling().lock();  // never unlocked: the program ends here
            clean_up_before_exit();
            // Terminated, not exited: ExitProcess stops the case threads wherever they are,
            // perhaps holding a lock that the C runtime's clean-up at exit then waits for.
            ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
            return TRUE;
        default: return FALSE;
    }
}

}  // namespace

void hand_back_interrupts() { wait_for_a_handler(); }

void install_interrupt_cleanup() {
    static std::once_flag once;
    std::call_once(once, [] {
        ::SetConsoleCtrlHandler(on_console_event, TRUE);
        std::atexit(wait_for_a_handler);
    });
}

}  // namespace harness
