// The time decisions of one tool run: its time limit as a deadline, and how long the output is
// still read after the tool itself has exited (leftover_grace, cut short by the deadline). They are
// made on given instants and never read the clock, so that their edges can be tested without
// waiting.
#pragma once

#include <chrono>
#include <optional>

#include "harness/process.h"

namespace harness {

class RunDeadline {
public:
    using Clock = std::chrono::steady_clock;

    // A run that starts at `start`; without a time limit it has no deadline.
    RunDeadline(std::optional<std::chrono::nanoseconds> time_limit, Clock::time_point start) {
        if (time_limit) deadline_ = start + std::chrono::ceil<Clock::duration>(*time_limit);
    }

    // When the time limit runs out; none without one.
    std::optional<Clock::time_point> deadline() const { return deadline_; }

    // How long the readers of the output are waited for once the tool itself has exited at
    // `exited`: leftover_grace longer, or until the deadline when that comes first.
    Clock::time_point grace_end(Clock::time_point exited) const {
        const Clock::time_point end = exited + leftover_grace;
        return deadline_ && *deadline_ < end ? *deadline_ : end;
    }

    // Whether the time limit has run out at `now`: at the deadline or later; never without one.
    bool passed(Clock::time_point now) const { return deadline_ && now >= *deadline_; }

private:
    std::optional<Clock::time_point> deadline_;
};

}  // namespace harness
