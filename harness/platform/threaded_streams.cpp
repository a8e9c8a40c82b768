#include "platform/threaded_streams.h"

#include <memory>
#include <utility>

namespace harness {
namespace {

// Reads until the end of the stream, keeping at most `limit` bytes and dropping the rest, so that
// the child never blocks on a full pipe. A read error drops what was kept and closes the pipe.
//
// Reads land in one small buffer that stays in the cache and mapped, and are then copied to the
// collector: reading straight into fresh collector memory takes its page faults inside the read,
// while the kernel holds the pipe and the writing tool waits, and costs more than the copy.
DrainedStream drain(std::unique_ptr<OutputPipe> pipe, std::size_t limit, std::shared_ptr<OutputBudget> budget) {
    constexpr std::size_t buffer_size = std::size_t{1} << 16;
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(buffer_size);
    StreamCollector collector(limit, std::move(budget));
    for (;;) {
        const auto count = pipe->read({buffer.get(), buffer_size});
        if (!count) {
            collector.clear();
            break;
        }
        if (*count == 0) break;
        collector.append({buffer.get(), *count});
    }
    return collector.finish();
}

// Writes the bytes until they are all taken or the child stops reading them (it exited or closed
// its input), then closes the pipe: the end of the child's input.
void feed(std::unique_ptr<InputPipe> pipe, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const auto count = pipe->write(bytes);
        if (!count || *count == 0) return;
        bytes = bytes.subspan(*count);
    }
}

}  // namespace

ThreadedStreams::ThreadedStreams(ChildPipes pipes, std::span<const std::uint8_t> input, std::size_t limit,
                                 std::shared_ptr<OutputBudget> budget, ExitWait wait)
    : wait_(std::move(wait)) {
    if (pipes.in)
        writer_ = std::jthread([input, pipe = std::move(pipes.in)]() mutable { feed(std::move(pipe), input); });
    out_reader_ = std::jthread([this, limit, budget, pipe = std::move(pipes.out)]() mutable {
        out_bytes_ = drain(std::move(pipe), limit, std::move(budget));
        finished_.arrive();
    });
    err_reader_ = std::jthread([this, limit, budget, pipe = std::move(pipes.err)]() mutable {
        err_bytes_ = drain(std::move(pipe), limit, std::move(budget));
        finished_.arrive();
    });
}

ThreadedStreams::~ThreadedStreams() = default;

harness::Expected<bool> ThreadedStreams::until_exit(std::optional<Clock::time_point> deadline) {
    return wait_(deadline);
}

bool ThreadedStreams::until_drained(Clock::time_point end) { return finished_.wait_until(end); }

std::pair<DrainedStream, DrainedStream> ThreadedStreams::finish() {
    writer_ = {};
    out_reader_ = {};
    err_reader_ = {};
    return {std::move(out_bytes_), std::move(err_bytes_)};
}

}  // namespace harness
