// POSIX: SIGINT, SIGTERM and SIGHUP are blocked in the installing thread, and so in every thread
// started after it, and taken by one thread of their own with sigwait(3). That thread cleans up
// in ordinary thread context, where locks and allocation are safe (a signal handler could do
// neither), then restores the signal's default action and raises it again, so that the program
// ends by that signal. A signal that the suite was started with ignored (nohup, a background job
// of a script) stays ignored, as the shell conventions ask. Children start with an empty signal
// mask (process_posix.cpp).
//
// When the program ends on its own, exit(3) hands the signals back to the system before it ends
// the process: a signal that thread has taken already ends the program by that signal (exit waits
// for it), and one that comes later takes its default action, which ends the program too. Without
// that, a signal taken just as the program ends would be lost, and the program end with its own
// status.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "harness/extend/cleanup.h"
#include "harness/extend/interrupt.h"

namespace harness {
namespace {

constexpr int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Sent by exit to the signal thread alone to stop its wait. Its default action is to ignore it, so
// one that comes from elsewhere (out-of-band socket data, which this program never asks for) ends
// nothing, and the signal thread only stops for it once the program ends.
constexpr int stop_signal = SIGURG;

enum class TakerState { Waiting, Ending, Stopped };

struct Taker {
    std::mutex mutex;
    std::condition_variable changed;
    TakerState state = TakerState::Waiting;
    bool stopping = false;
    bool started = false;  // the signal thread runs
    pthread_t thread{};
    sigset_t signals{};  // the interrupt signals it takes
};

// Never destroyed: the signal thread and exit use it after the static objects are gone.
Taker& taker() {
    static Taker* const instance = new Taker;
    return *instance;
}

void set_default_action(int signal_number) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    ::sigemptyset(&default_action.sa_mask);
    ::sigaction(signal_number, &default_action, nullptr);
}

[[noreturn]] void end_by(int signal_number) {
    set_default_action(signal_number);
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, signal_number);
    ::raise(signal_number);  // pending for this thread until it unblocks the signal
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + signal_number);  // not reached: the default action of these signals ends the program
}

void take_signals() {
    Taker& state = taker();
    sigset_t waited = state.signals;
    ::sigaddset(&waited, stop_signal);
    int signal_number = 0;
    for (;;) {
        if (::sigwait(&waited, &signal_number) != 0) continue;
        std::unique_lock lock(state.mutex);
        if (signal_number != stop_signal) {
            state.state = TakerState::Ending;
            break;
        }
        if (state.stopping) {
            state.state = TakerState::Stopped;
            state.changed.notify_all();
            return;
        }
    }
    clean_up_before_exit();
    end_by(signal_number);
}

// Run by exit(3), in the thread that calls it, and by hand_back_interrupts().
void hand_signals_to_the_system() {
    Taker& state = taker();
    std::unique_lock lock(state.mutex);
    if (!state.started) return;
    state.stopping = true;
    if (state.state == TakerState::Waiting) ::pthread_kill(state.thread, stop_signal);
    // Never returns when the signal thread took an interrupt: that ends the program by its signal.
    state.changed.wait(lock, [&] { return state.state == TakerState::Stopped; });
    for (int signal_number : interrupt_signals) {
        if (::sigismember(&state.signals, signal_number) == 1) set_default_action(signal_number);
    }
    // One that came since the signal thread stopped is pending and takes its default action now.
    ::pthread_sigmask(SIG_UNBLOCK, &state.signals, nullptr);
}

}  // namespace

void hand_back_interrupts() { hand_signals_to_the_system(); }

void install_interrupt_cleanup() {
    static std::once_flag once;
    std::call_once(once, [] {
        Taker& state = taker();
        sigset_t& signals = state.signals;
        ::sigemptyset(&signals);
        for (int signal_number : interrupt_signals) {
            struct sigaction current {};
            if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
            ::sigaddset(&signals, signal_number);
        }
        // The signal thread starts with the stop signal blocked too, so that it can wait for it;
        // this thread keeps only the interrupt signals blocked.
        sigset_t before;
        sigset_t for_the_taker = signals;
        ::sigaddset(&for_the_taker, stop_signal);
        if (::pthread_sigmask(SIG_BLOCK, &for_the_taker, &before) != 0) return;
        std::thread thread(take_signals);
        sigset_t kept = before;
        for (int signal_number : interrupt_signals) {
            if (::sigismember(&signals, signal_number) == 1) ::sigaddset(&kept, signal_number);
        }
        ::pthread_sigmask(SIG_SETMASK, &kept, nullptr);
        {
            const std::lock_guard lock(state.mutex);
            state.thread = thread.native_handle();
            state.started = true;
        }
        // Detached: it waits for a signal until the program ends.
        thread.detach();
        std::atexit(hand_signals_to_the_system);
    });
}

}  // namespace harness
