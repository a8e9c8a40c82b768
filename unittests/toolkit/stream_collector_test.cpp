#include "harness/platform/stream_collector.h"

#include <gtest/gtest.h>

#include <vector>

namespace harness {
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

constexpr std::size_t block = harness::StreamCollector::block_size;

// Within the limit every byte is kept in order, across blocks and piece boundaries; past it
// nothing is kept and every byte is counted as dropped.
TEST(StreamCollector, KeepsEveryByteWithinItsLimitAndNothingPastIt) {
    const CollectorRow rows[] = {
        {harness::StreamCollector::unlimited, {}},
        {harness::StreamCollector::unlimited, {block - 1, 1, 1, 3 * block + 5}},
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
        harness::StreamCollector collector(row.limit);
        std::size_t offset = 0;
        for (std::size_t piece : row.pieces) {
            collector.append({input.data() + offset, piece});
            offset += piece;
        }
        const std::size_t kept = total > row.limit ? 0 : total;
        EXPECT_EQ(collector.over_limit(), total > row.limit);
        EXPECT_EQ(collector.dropped(), total - kept);
        harness::DrainedStream drained = collector.finish();
        EXPECT_EQ(drained.over_limit, total > row.limit);
        EXPECT_TRUE(drained.bytes == harness::Bytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(kept)));
        // Nothing is left to take a second time.
        EXPECT_TRUE(collector.take().empty());
    }
}

// Once past its limit a stream stays failed: later bytes, even a few, are not kept, and a read
// error (which empties a stream) does not hide the overflow. Within the limit a read error
// empties the stream and reading goes on.
TEST(StreamCollector, AStreamPastItsLimitStaysFailedAndAReadErrorOnlyEmptiesIt) {
    const harness::Bytes input = pattern(100);
    harness::StreamCollector failed(40);
    failed.append({input.data(), 30});
    failed.append({input.data() + 30, 11});
    failed.append({input.data(), 1});
    failed.clear();
    EXPECT_TRUE(failed.over_limit());
    EXPECT_EQ(failed.dropped(), 42u);
    EXPECT_TRUE(failed.take().empty());

    harness::StreamCollector emptied(40);
    emptied.append({input.data(), 30});
    emptied.clear();
    emptied.append({input.data(), 40});
    EXPECT_FALSE(emptied.over_limit());
    EXPECT_TRUE(emptied.take() == harness::Bytes(input.begin(), input.begin() + 40));
}

}  // namespace
}  // namespace harness
