// The time decisions of one program run: its time limit as a deadline, and how long the output is
// still read after the program itself has exited (its leftover grace, cut short by the deadline).
// They are made on given instants and never read the clock, so that their edges can be tested
// without waiting.
#pragma once

#include <chrono>
#include <optional>

namespace harness {

class RunDeadline {
public:
    using Clock = std::chrono::steady_clock;

    // A run that starts at `start`; without a time limit it has no deadline.
    RunDeadline(std::optional<std::chrono::nanoseconds> time_limit, std::chrono::nanoseconds leftover_grace,
                Clock::time_point start)
        : leftover_grace_(std::chrono::ceil<Clock::duration>(leftover_grace)) {
        if (time_limit) deadline_ = start + std::chrono::ceil<Clock::duration>(*time_limit);
    }

    // When the time limit runs out; none without one.
    std::optional<Clock::time_point> deadline() const { return deadline_; }

    // How long the readers of the output are waited for once the program itself has exited at
    // `exited`: the leftover grace longer, or until the deadline when that comes first.
    Clock::time_point grace_end(Clock::time_point exited) const {
        const Clock::time_point end = exited + leftover_grace_;
        return deadline_ && *deadline_ < end ? *deadline_ : end;
    }

    // Whether the time limit has run out at `now`: at the deadline or later; never without one.
    bool passed(Clock::time_point now) const { return deadline_ && now >= *deadline_; }

    // The leftover grace, for the wait after the tree has been ended.
    Clock::duration leftover_grace() const { return leftover_grace_; }

private:
    Clock::duration leftover_grace_;
    std::optional<Clock::time_point> deadline_;
};

}  // namespace harness
