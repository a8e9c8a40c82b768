// The system's half of run_command, whose steps process.cpp keeps on every platform: prepare and
// start a child in a process tree of its own, move its pipes' bytes while waiting for it, end its
// tree and reap it. process_posix.cpp and process_windows.cpp implement it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include "harness/expected.h"
#include "harness/extend/cleanup.h"
#include "harness/process.h"
#include "platform/stream_collector.h"

namespace harness {

// The traffic of one started child: its input written and both output streams drained within
// their bound, so that no pipe ever blocks the run, by the platform's own means (one poll(2) loop
// on the calling thread on POSIX, a thread per pipe on Windows). Every call comes from the thread
// that started the child.
class ChildStreams {
public:
    virtual ~ChildStreams() = default;

    // Moves bytes until the child itself has exited, without reaping it, or until the deadline:
    // true for the exit, false when the deadline came first.
    virtual harness::Expected<bool> until_exit(std::optional<std::chrono::steady_clock::time_point> deadline) = 0;

    // Moves bytes until both output streams have ended, or until `end`: whether they ended.
    virtual bool until_drained(std::chrono::steady_clock::time_point end) = 0;

    // Stops: the pipes still open (held by a process outside the tree) are closed, and what each
    // output stream kept is given, standard output first. Call it once, last.
    virtual std::pair<DrainedStream, DrainedStream> finish() = 0;
};

// One child from its preparation to its reaping. Destroying it releases what the system holds
// for it.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;

    // Makes the pipes and everything else that starting the child needs, so that start() is the
    // system call alone; nothing runs yet. Call it once, first; `command` outlives the child.
    virtual std::error_code prepare(const Command& command) = 0;

    // Starts the child, once, with its standard input, output and error on pipes whose traffic
    // the streams returned move (its input at its end at once when the command has none); the
    // caller holds the clean-up (hold_cleanup) until the tree is registered.
    virtual harness::Expected<std::unique_ptr<ChildStreams>> start() = 0;

    // The child's process tree; valid once it has started.
    virtual ProcessTreeId tree() const = 0;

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
