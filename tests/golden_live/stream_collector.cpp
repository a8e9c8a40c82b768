#include "tests/golden_live/stream_collector.h"

#include <algorithm>

namespace golden_live {

std::span<std::uint8_t> StreamCollector::free_space() {
    if (used_in_last_ == block_size) {
        blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(block_size));
        used_in_last_ = 0;
    }
    return {blocks_.back().get() + used_in_last_, block_size - used_in_last_};
}

void StreamCollector::commit(std::size_t count) {
    used_in_last_ += count;
    total_ += count;
}

void StreamCollector::clear() {
    blocks_.clear();
    used_in_last_ = block_size;
    total_ = 0;
}

harness::Bytes StreamCollector::take() {
    harness::Bytes bytes;
    // reserve() leaves the pages untouched until they are written, so the joined copy grows
    // while the blocks shrink.
    bytes.reserve(total_);
    std::size_t remaining = total_;
    for (auto& block : blocks_) {
        std::size_t count = std::min(remaining, block_size);
        bytes.insert(bytes.end(), block.get(), block.get() + count);
        remaining -= count;
        block.reset();
    }
    clear();
    return bytes;
}

}  // namespace golden_live
