#include "platform/stream_collector.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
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

// Streams that share a budget keep bytes only while it has them: the stream that would pass it
// fails alone, as over the budget and not over its limit, and gives back what it kept; a read
// error gives back too; the bytes of a finished stream stay taken until its hold is gone.
TEST(StreamCollector, StreamsSharingABudgetFailTheOneThatWouldPassIt) {
    const harness::Bytes input = pattern(100);
    const auto budget = std::make_shared<OutputBudget>(100);
    std::optional<harness::DrainedStream> first;
    {
        harness::StreamCollector kept(StreamCollector::unlimited, budget);
        harness::StreamCollector refused(StreamCollector::unlimited, budget);
        harness::StreamCollector emptied(StreamCollector::unlimited, budget);
        kept.append({input.data(), 60});
        refused.append({input.data(), 30});
        refused.append({input.data(), 11});
        EXPECT_TRUE(refused.over_budget());
        EXPECT_FALSE(refused.over_limit());
        EXPECT_EQ(refused.dropped(), 41u);
        EXPECT_EQ(budget->taken(), 60u);
        refused.append({input.data(), 1});  // room again, but the stream stays failed
        EXPECT_EQ(budget->taken(), 60u);
        emptied.append({input.data(), 40});
        emptied.clear();
        EXPECT_FALSE(emptied.over_budget());
        EXPECT_EQ(budget->taken(), 60u);

        first = kept.finish();
        const harness::DrainedStream second = refused.finish();
        EXPECT_TRUE(second.over_budget);
        EXPECT_FALSE(second.over_limit);
        EXPECT_TRUE(second.bytes.empty());
    }
    EXPECT_FALSE(first->over_budget);
    EXPECT_TRUE(first->bytes == harness::Bytes(input.begin(), input.begin() + 60));
    EXPECT_EQ(first->budget_hold.bytes(), 60u);
    EXPECT_EQ(budget->taken(), 60u);
    {
        const OutputBudgetHold copy = first->budget_hold;
        first.reset();
        EXPECT_EQ(copy.bytes(), 60u);
        EXPECT_EQ(budget->taken(), 60u);  // the copy still holds them
    }
    EXPECT_EQ(budget->taken(), 0u);
}

TEST(StreamCollector, GivesBackWhatItHoldsWhenDestroyed) {
    const harness::Bytes input = pattern(100);
    const auto budget = std::make_shared<OutputBudget>(100);
    {
        harness::StreamCollector collector(StreamCollector::unlimited, budget);
        collector.append({input.data(), 100});
        EXPECT_EQ(budget->taken(), 100u);
    }
    EXPECT_EQ(budget->taken(), 0u);
    {
        const OutputBudgetHold hold = [&] {
            harness::StreamCollector collector(StreamCollector::unlimited, budget);
            collector.append({input.data(), 70});
            return collector.finish().budget_hold;
        }();
        EXPECT_EQ(budget->taken(), 70u);
    }
    EXPECT_EQ(budget->taken(), 0u);
}

}  // namespace
}  // namespace harness
