#include "tests/golden_live/stream_collector.h"

#include <gtest/gtest.h>

#include <vector>

namespace golden_live {
namespace {

harness::Bytes pattern(std::size_t size) {
    harness::Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

struct CollectorRow {
    std::size_t limit;
    std::vector<std::size_t> pieces;  // the sizes of the appended pieces, in order
};

constexpr std::size_t block = StreamCollector::block_size;

// Kept: the first `limit` bytes in order, across blocks and piece boundaries; dropped: the rest,
// counted.
TEST(StreamCollector, KeepsTheFirstBytesUpToItsLimitAndCountsTheRest) {
    const CollectorRow rows[] = {
        {StreamCollector::unlimited, {}},
        {StreamCollector::unlimited, {block - 1, 1, 1, 3 * block + 5}},
        {0, {10}},
        {1, {0, 1, 1}},
        {10, {4, 4, 4, 4}},
        {block, {block}},
        {block + 1, {block / 2, block, 7}},
        {2 * block + 3, {65536, 3 * block, 65536}},
        {5, {3, 0, 2, 0}},
    };
    for (const CollectorRow& row : rows) {
        std::size_t total = 0;
        for (std::size_t piece : row.pieces) total += piece;
        SCOPED_TRACE("limit " + std::to_string(row.limit) + ", total " + std::to_string(total));
        const harness::Bytes input = pattern(total);
        StreamCollector collector(row.limit);
        std::size_t offset = 0;
        for (std::size_t piece : row.pieces) {
            collector.append({input.data() + offset, piece});
            offset += piece;
        }
        const std::size_t kept = std::min(total, row.limit);
        EXPECT_EQ(collector.over_limit(), total > row.limit);
        EXPECT_EQ(collector.dropped(), total - kept);
        DrainedStream drained = collector.finish();
        EXPECT_EQ(drained.over_limit, total > row.limit);
        EXPECT_TRUE(drained.bytes == harness::Bytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(kept)));
        // Nothing is left to take a second time.
        EXPECT_TRUE(collector.take().empty());
    }
}

// A read error empties the stream but does not hide that the stream went past its limit.
TEST(StreamCollector, ClearingDropsTheKeptBytesButRemembersTheOverflow) {
    const harness::Bytes input = pattern(100);
    StreamCollector collector(40);
    collector.append(input);
    collector.clear();
    EXPECT_TRUE(collector.over_limit());
    collector.append({input.data(), 30});
    EXPECT_TRUE(collector.take() == harness::Bytes(input.begin(), input.begin() + 30));
}

}  // namespace
}  // namespace golden_live
