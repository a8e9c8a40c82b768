// Collects the bytes of one stream in fixed blocks and joins them at the end, so that a stream of
// any size is kept with little more memory than its own bytes: no block is ever copied while
// reading, and each block is released as soon as it has been joined. A collector keeps at most
// its limit: once more has arrived the stream has failed, everything kept is released at once
// and whatever follows is only counted, so that a reader can go on draining a tool that writes
// without end while its memory never exceeds the limit. A collector may also take its blocks from
// a budget that many collectors share (output_budget.h), charged with the bytes it keeps: bytes
// that the budget cannot give fail the stream the same way, as over the budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "harness/output_budget.h"
#include "harness/text.h"

namespace harness {

// What a reader kept of one stream, and whether more arrived than its limit or than its budget
// gave (then nothing is kept); the hold keeps the kept bytes taken from the budget.
struct DrainedStream {
    harness::Bytes bytes;
    bool over_limit = false;
    bool over_budget = false;
    harness::OutputBudgetHold budget_hold;
};

class StreamCollector {
public:
    static constexpr std::size_t block_size = std::size_t{1} << 20;
    static constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

    // Keeps at most `limit` bytes, taken from `budget` when there is one.
    explicit StreamCollector(std::size_t limit = unlimited, std::shared_ptr<harness::OutputBudget> budget = {})
        : limit_(limit), budget_(std::move(budget)) {}
    // Gives back to the budget what it still holds.
    ~StreamCollector() { clear(); }
    StreamCollector(const StreamCollector&) = delete;
    StreamCollector& operator=(const StreamCollector&) = delete;

    // Copies `bytes` to the end, in as many blocks as it takes. When the limit would be passed, or
    // the budget cannot give as many bytes, everything kept is released and these and all later bytes
    // are only counted.
    void append(std::span<const std::uint8_t> bytes);
    // Drops the bytes kept so far (a read error yields an empty stream) and gives them back to the
    // budget; the count of dropped bytes and the limit stay.
    void clear();
    // True once more bytes than the limit have arrived (and the budget had not failed it first).
    bool over_limit() const { return dropped_ > 0 && !over_budget_; }
    // True once the budget could not give the bytes that arrived.
    bool over_budget() const { return over_budget_; }
    // The bytes dropped: none while within the limit, else every byte that arrived.
    std::uint64_t dropped() const { return dropped_; }
    // The kept bytes in order; leaves the collector without bytes, its count of dropped bytes
    // unchanged, and gives them back to the budget.
    harness::Bytes take();
    // take() together with over_limit() and over_budget(), the kept bytes still taken from the
    // budget by the stream's hold.
    DrainedStream finish();

private:
    // Releases what is kept and counts these bytes and all later ones as dropped.
    void fail(std::size_t count);

    std::size_t limit_;
    std::shared_ptr<harness::OutputBudget> budget_;
    std::uint64_t taken_ = 0;  // from the budget, for the bytes kept
    bool over_budget_ = false;
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::size_t size_of_last_ = 0;  // a limit below block_size makes one smaller block
    std::size_t used_in_last_ = 0;
    std::size_t total_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace harness
