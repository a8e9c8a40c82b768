// Collects the bytes of one stream in fixed blocks and joins them at the end, so that a stream of
// any size is kept with little more memory than its own bytes: no block is ever copied while
// reading, and each block is released as soon as it has been joined. A collector keeps at most
// its limit: once more has arrived the stream has failed, everything kept is released at once
// and whatever follows is only counted, so that a reader can go on draining a tool that writes
// without end while its memory never exceeds the limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "harness/text.h"

namespace harness {

// What a reader kept of one stream, and whether more arrived than its limit (then nothing is
// kept).
struct DrainedStream {
    harness::Bytes bytes;
    bool over_limit = false;
};

class StreamCollector {
public:
    static constexpr std::size_t block_size = std::size_t{1} << 20;
    static constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

    // Keeps at most `limit` bytes.
    explicit StreamCollector(std::size_t limit = unlimited) : limit_(limit) {}

    // Copies `bytes` to the end, in as many blocks as it takes. When the limit would be passed,
    // everything kept is released and these and all later bytes are only counted.
    void append(std::span<const std::uint8_t> bytes);
    // Drops the bytes kept so far (a read error yields an empty stream); the count of dropped
    // bytes and the limit stay.
    void clear();
    // True once more bytes than the limit have arrived.
    bool over_limit() const { return dropped_ > 0; }
    // The bytes dropped: none while within the limit, else every byte that arrived.
    std::uint64_t dropped() const { return dropped_; }
    // The kept bytes in order; leaves the collector without bytes, its count of dropped bytes
    // unchanged.
    harness::Bytes take();
    // take() together with over_limit().
    DrainedStream finish();

private:
    std::size_t limit_;
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::size_t size_of_last_ = 0;  // a limit below block_size makes one smaller block
    std::size_t used_in_last_ = 0;
    std::size_t total_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace harness
