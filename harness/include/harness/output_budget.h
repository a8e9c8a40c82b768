// A number of bytes that the output kept by many program runs at once shares, so that a flood in
// every running case at the same time cannot take more memory than the run allows. A run that
// would pass it fails instead (CommandResult's over-budget flags); what a run keeps stays taken
// until its result is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace harness {

// Thread-safe: every running case may take from and give back to one budget at the same time.
class OutputBudget {
public:
    explicit OutputBudget(std::uint64_t bytes) : limit_(bytes) {}
    OutputBudget(const OutputBudget&) = delete;
    OutputBudget& operator=(const OutputBudget&) = delete;

    std::uint64_t limit() const { return limit_; }
    // The bytes taken now, by every holder together.
    std::uint64_t taken() const { return taken_.load(); }
    // Takes `bytes` when that many are left: whether it did (nothing is taken otherwise).
    bool take(std::uint64_t bytes);
    // Gives back bytes taken before.
    void give_back(std::uint64_t bytes);

private:
    const std::uint64_t limit_;
    std::atomic<std::uint64_t> taken_{0};
};

// Bytes taken from a budget, given back when the last copy of the hold is gone; an empty hold
// holds nothing.
class OutputBudgetHold {
public:
    OutputBudgetHold() = default;
    OutputBudgetHold(std::shared_ptr<OutputBudget> budget, std::uint64_t bytes);

    std::uint64_t bytes() const { return state_ ? state_->bytes : 0; }

private:
    struct State {
        State(std::shared_ptr<OutputBudget> given, std::uint64_t count) : budget(std::move(given)), bytes(count) {}
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        ~State() { budget->give_back(bytes); }
        std::shared_ptr<OutputBudget> budget;
        std::uint64_t bytes;
    };
    std::shared_ptr<const State> state_;
};

}  // namespace harness
