/*
 * Polls process_running every 20 ms until the process ends or the patience runs out, and returns
 * false only when time ran out first.
 */
#include "unittests/suite/process_probe.h"

#include <thread>

namespace golden_live::testing {

bool process_ends_within(long id, std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (process_running(id)) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace golden_live::testing
