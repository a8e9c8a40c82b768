// The traffic of a started child moved by threads: one writes its input, one drains each output
// pipe within the output bound, and the thread that started the child waits for it meanwhile.
// For a platform that has no single wait over pipes and a process (Windows).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <utility>

#include "harness/expected.h"
#include "platform/process_system.h"
#include "platform/readers_finished.h"
#include "platform/stream_collector.h"

namespace harness {

// The reading end of one of the child's output pipes, owned by the thread that drains it; closed
// when destroyed.
class OutputPipe {
public:
    virtual ~OutputPipe() = default;
    // Waits for the next bytes and copies them into `buffer`: how many; 0 at the end of the stream;
    // an error when the read failed.
    virtual harness::Expected<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
};

// The writing end of the child's input pipe, owned by the thread that feeds it; closed when
// destroyed, which ends the child's input.
class InputPipe {
public:
    virtual ~InputPipe() = default;
    // Writes some of `bytes`, waiting until the pipe takes any: how many; an error when nobody
    // reads the pipe any more (the child has exited or closed its input) or the write failed.
    virtual harness::Expected<std::size_t> write(std::span<const std::uint8_t> bytes) = 0;
};

struct ChildPipes {
    // None when the command has no standard input: the child's is closed at once.
    std::unique_ptr<InputPipe> in;
    std::unique_ptr<OutputPipe> out;
    std::unique_ptr<OutputPipe> err;
};

class ThreadedStreams final : public ChildStreams {
public:
    using Clock = std::chrono::steady_clock;
    // Waits until the child itself has exited or until the deadline, as until_exit() does.
    using ExitWait = std::function<harness::Expected<bool>(std::optional<Clock::time_point>)>;

    // Starts the threads at once, each output stream kept within `limit` and taken from `budget` when
    // there is one; `input` outlives the streams. The pipes must all end once the
    // child's tree has been ended: nothing stops a thread that waits on one.
    ThreadedStreams(ChildPipes pipes, std::span<const std::uint8_t> input, std::size_t limit,
                    std::shared_ptr<OutputBudget> budget, ExitWait wait);
    ~ThreadedStreams() override;
    ThreadedStreams(const ThreadedStreams&) = delete;
    ThreadedStreams& operator=(const ThreadedStreams&) = delete;

    harness::Expected<bool> until_exit(std::optional<Clock::time_point> deadline) override;
    bool until_drained(Clock::time_point end) override;
    std::pair<DrainedStream, DrainedStream> finish() override;

private:
    ExitWait wait_;
    ReadersFinished finished_{2};
    DrainedStream out_bytes_;
    DrainedStream err_bytes_;
    std::jthread writer_;
    std::jthread out_reader_;
    std::jthread err_reader_;
};

}  // namespace harness
