// The system's half of run_child, whose steps process.cpp keeps on every platform: prepare and
// start a child in a process tree of its own, read its output pipes, wait for it and reap it.
// process_posix.cpp and process_windows.cpp implement it, with end_process_tree.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <system_error>

#include "harness/expected.h"
#include "harness/process.h"
#include "harness/cleanup.h"

namespace harness {

// The reading end of one of the child's output pipes, owned by the thread that drains it; closed
// when destroyed.
class OutputPipe {
public:
    virtual ~OutputPipe() = default;
    // Waits for the next bytes and copies them into `buffer`: how many; 0 at the end of the stream,
    // or once ChildProcess::stop_readers has been called; an error when the read failed.
    virtual harness::Expected<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
};

struct OutputPipes {
    std::unique_ptr<OutputPipe> out;
    std::unique_ptr<OutputPipe> err;
};

// One child from its preparation to its reaping. Destroying it releases what the system holds
// for it.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;

    // Makes the pipes and everything else that starting the child needs, so that start() is the
    // system call alone; nothing runs yet. Call it once, first.
    virtual std::error_code prepare(const ChildSpec& request) = 0;

    // Starts the child, once, with its standard input at its end and its output and error on the
    // pipes returned; the caller holds the clean-up (hold_cleanup) until the tree is registered.
    virtual harness::Expected<OutputPipes> start() = 0;

    // The child's process tree; valid once it has started.
    virtual ProcessTreeId tree() const = 0;

    // Waits until the child itself has exited, without reaping it, or until the deadline: true for
    // the exit, false when the deadline came first.
    virtual harness::Expected<bool> wait_for_exit(
        std::optional<std::chrono::steady_clock::time_point> deadline) = 0;

    // Ends the reads that still wait after the tree has been ended, because a process outside the
    // tree holds the pipes.
    virtual void stop_readers() = 0;

    // The exit code of the child, whose tree has been ended and unregistered: -1 when it has none.
    // `timed_out`: the run was ended by its time limit.
    virtual harness::Expected<int> reap(bool timed_out) = 0;
};

// A child of this platform, not yet prepared.
std::unique_ptr<ChildProcess> make_child();

}  // namespace harness
