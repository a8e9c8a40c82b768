#include "platform/stream_collector.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace harness {

// Nothing of a stream past its limit is used: its memory goes back now, not at the end.
void StreamCollector::fail(std::size_t count) {
    dropped_ += (dropped_ > 0 ? 0 : total_) + count;
    clear();
}

void StreamCollector::append(std::span<const std::uint8_t> bytes) {
    if (dropped_ > 0 || bytes.size() > limit_ - total_) {
        fail(bytes.size());
        return;
    }
    // The budget is charged with the bytes kept, which are what the blocks' touched pages hold.
    if (budget_) {
        if (!budget_->take(bytes.size())) {
            over_budget_ = true;
            fail(bytes.size());
            return;
        }
        taken_ += bytes.size();
    }
    while (!bytes.empty()) {
        if (used_in_last_ == size_of_last_) {
            size_of_last_ = std::min(block_size, limit_ - total_);
            used_in_last_ = 0;
            blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(size_of_last_));
        }
        const std::size_t count = std::min(size_of_last_ - used_in_last_, bytes.size());
        std::memcpy(blocks_.back().get() + used_in_last_, bytes.data(), count);
        used_in_last_ += count;
        total_ += count;
        bytes = bytes.subspan(count);
    }
}

void StreamCollector::clear() {
    blocks_.clear();
    if (budget_) budget_->give_back(taken_);
    taken_ = 0;
    size_of_last_ = 0;
    used_in_last_ = 0;
    total_ = 0;
}

harness::Bytes StreamCollector::take() {
    harness::Bytes bytes;
    // reserve() leaves the pages untouched until they are written, so the joined copy grows
    // while the blocks shrink.
    bytes.reserve(total_);
    std::size_t remaining = total_;
    for (auto& block : blocks_) {
        // Every block but the last is full, and only the last can be smaller than block_size.
        const std::size_t count = std::min(remaining, block_size);
        bytes.insert(bytes.end(), block.get(), block.get() + count);
        remaining -= count;
        block.reset();
    }
    clear();
    return bytes;
}

DrainedStream StreamCollector::finish() {
    // The joined bytes stay taken from the budget as long as the stream's result lives.
    OutputBudgetHold hold(budget_, std::exchange(taken_, 0));
    return {take(), over_limit(), over_budget(), std::move(hold)};
}

}  // namespace harness
