/*
 * Counts the bytes taken from a shared output budget atomically, refusing any take that would pass
 * the limit.
 */
#include "harness/output_budget.h"

#include <utility>

namespace harness {

bool OutputBudget::take(std::uint64_t bytes) {
    std::uint64_t taken = taken_.load();
    // A failed exchange reloads `taken`, so the check reruns.
    do {
        // Subtracting rather than adding keeps the check from wrapping: with limit 100, taken 90
        // and bytes 20, 20 > 10 refuses.
        if (bytes > limit_ - taken) return false;
    } while (!taken_.compare_exchange_weak(taken, taken + bytes));
    return true;
}

void OutputBudget::give_back(std::uint64_t bytes) { taken_.fetch_sub(bytes); }

OutputBudgetHold::OutputBudgetHold(std::shared_ptr<OutputBudget> budget, std::uint64_t bytes) {
    if (budget && bytes > 0) state_ = std::make_shared<const State>(std::move(budget), bytes);
}

}  // namespace harness
