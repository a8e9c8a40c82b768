// Collects the bytes of one stream in fixed blocks and joins them at the end, so that a stream of
// any size is kept with little more memory than its own bytes: no block is ever copied while
// reading, and each block is released as soon as it has been joined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "harness/text.h"

namespace golden_live {

class StreamCollector {
public:
    static constexpr std::size_t block_size = std::size_t{1} << 20;

    // Space for the next read: at least one byte, within the current block.
    std::span<std::uint8_t> free_space();
    // Counts `count` bytes of free_space() as read.
    void commit(std::size_t count);
    // Drops everything read so far (a read error yields an empty stream).
    void clear();
    // All bytes in order; leaves the collector empty.
    harness::Bytes take();

private:
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::size_t used_in_last_ = block_size;
    std::size_t total_ = 0;
};

}  // namespace golden_live
