// The system's half of run_command, whose steps process.cpp keeps on every platform: prepare and
// start a child in a process tree of its own, write its input pipe, read its output pipes, wait
// for it, end its tree and reap it. process_posix.cpp and process_windows.cpp implement it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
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
    // or once ChildProcess::stop_pipes has been called; an error when the read failed.
    virtual harness::Expected<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
};

// The writing end of the child's input pipe, owned by the thread that feeds it; closed when
// destroyed, which ends the child's input.
class InputPipe {
public:
    virtual ~InputPipe() = default;
    // Writes some of `bytes`, waiting until the pipe takes any: how many; 0 once
    // ChildProcess::stop_pipes has been called; an error when nobody reads the pipe any more (the
    // child has exited or closed its input) or the write failed. Never ends the program by a
    // signal.
    virtual harness::Expected<std::size_t> write(std::span<const std::uint8_t> bytes) = 0;
};

struct ChildPipes {
    // None when the command has no standard input: the child's is closed at once.
    std::unique_ptr<InputPipe> in;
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
    virtual std::error_code prepare(const Command& command) = 0;

    // Starts the child, once, with its standard input, output and error on the pipes returned (its
    // input at its end at once when the command has none); the caller holds the clean-up
    // (hold_cleanup) until the tree is registered.
    virtual harness::Expected<ChildPipes> start() = 0;

    // The child's process tree; valid once it has started.
    virtual ProcessTreeId tree() const = 0;

    // Waits until the child itself has exited, without reaping it, or until the deadline: true for
    // the exit, false when the deadline came first.
    virtual harness::Expected<bool> wait_for_exit(std::optional<std::chrono::steady_clock::time_point> deadline) = 0;

    // Ends the reads and the write that still wait after the tree has been ended, because a
    // process outside the tree holds the pipes.
    virtual void stop_pipes() = 0;

    // How the child ended; its tree has been ended and unregistered.
    virtual harness::Expected<ExitStatus> reap() = 0;
};

// A child of this platform, not yet prepared.
std::unique_ptr<ChildProcess> make_child();

// Ends the tree and every process in it, and waits (where the platform can) until the child
// itself has ended; for the clean-up registry too (cleanup.h).
void end_process_tree(ProcessTreeId tree) noexcept;

// The name of a POSIX signal ("SIGKILL"); empty when the platform knows none by that number.
std::string signal_name(int signal);

}  // namespace harness
