// POSIX: SIGINT, SIGTERM and SIGHUP are blocked in the installing thread, and so in every thread
// started after it, and taken by one thread of their own with sigwait(3). That thread cleans up
// in ordinary thread context, where locks and allocation are safe (a signal handler could do
// neither), then restores the signal's default action and raises it again, so that the program
// ends by that signal. A signal that the suite was started with ignored (nohup, a background job
// of a script) stays ignored, as the shell conventions ask. Children start with an empty signal
// mask (child_process_posix.cpp).
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "tests/golden_live/cleanup_registry.h"
#include "tests/golden_live/interrupt.h"

namespace golden_live {
namespace {

constexpr int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP};

[[noreturn]] void end_by(int signal_number) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    ::sigemptyset(&default_action.sa_mask);
    ::sigaction(signal_number, &default_action, nullptr);
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, signal_number);
    ::raise(signal_number);  // pending for this thread until it unblocks the signal
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + signal_number);  // not reached: the default action of these signals ends the program
}

void take_signals(sigset_t signals) {
    int signal_number = 0;
    while (::sigwait(&signals, &signal_number) != 0) {
    }
    clean_up_before_exit();
    end_by(signal_number);
}

}  // namespace

void install_interrupt_cleanup() {
    static std::once_flag once;
    std::call_once(once, [] {
        sigset_t signals;
        ::sigemptyset(&signals);
        for (int signal_number : interrupt_signals) {
            struct sigaction current {};
            if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
            ::sigaddset(&signals, signal_number);
        }
        if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
        // Detached: it waits for a signal for as long as the program lives.
        std::thread(take_signals, signals).detach();
    });
}

}  // namespace golden_live
