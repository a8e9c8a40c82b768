// A short wait for a hand-over between threads that is usually over in microseconds: the waiter
// looks again without sleeping, with the processor's spin-wait hint, so that neither side pays for
// a sleep and a wake-up. The caller sleeps on its condition variable when the spin gives up, after
// some tens of microseconds: a busy machine loses little to it. The only system call is the
// occasional yield of the processor, for a thread it waits for that shares the processor.
#pragma once

#include <thread>

namespace harness {

// The processor's hint that this is a spin-wait loop (x86 PAUSE, Arm YIELD): it lets a sibling
// hyper-thread run and saves power; nothing where there is none.
inline void spin_wait_hint() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    __asm__ __volatile__("yield");
#endif
}

// How often a brief spin looks, the hint between two looks.
inline constexpr int brief_spin_rounds = 1000;
// Every so many looks the spinner gives its processor away: the thread it waits for may be
// ready to run on this very processor (the scheduler often wakes a thread where its waker runs),
// and without the yield it would run only once the whole spin had passed.
inline constexpr int brief_spin_yield_every = 100;

// Whether `ready()` became true within the spin.
template <class Ready>
bool brief_spin(const Ready& ready) {
    for (int round = 1; round <= brief_spin_rounds; ++round) {
        if (ready()) return true;
        if (round % brief_spin_yield_every == 0) {
            std::this_thread::yield();
        } else {
            spin_wait_hint();
        }
    }
    return ready();
}

}  // namespace harness
