#include "harness/platform/stream_collector.h"

#include <algorithm>
#include <cstring>

namespace harness {

void StreamCollector::append(std::span<const std::uint8_t> bytes) {
    if (over_limit() || bytes.size() > limit_ - total_) {
        // Nothing of a stream past its limit is used: its memory goes back now, not at the end.
        dropped_ += (over_limit() ? 0 : total_) + bytes.size();
        clear();
        return;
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
    const bool over = over_limit();
    return {take(), over};
}

}  // namespace harness
