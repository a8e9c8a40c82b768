// Runs one program to completion without a shell and captures its two output streams: the
// child-process runner. process.cpp implements it on every platform,
// with the system calls in process_posix.cpp and process_windows.cpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness/expected.h"
#include "harness/text.h"

namespace harness {

struct ChildSpec {
    // The executable, used as given: no search along PATH and no shell. A relative path is taken
    // relative to the caller's working directory, even when `working_directory` is set.
    std::filesystem::path program;
    // The whole argument list, the program's own name first; passed exactly as given.
    std::vector<std::string> arguments;
    // Set on top of the caller's inherited environment, replacing inherited values.
    std::vector<std::pair<std::string, std::string>> environment;
    // The child's working directory; the caller's own when absent. The caller's never changes.
    std::optional<std::filesystem::path> working_directory;
    // The longest the whole run may take, draining the output included; none when absent.
    std::optional<std::chrono::nanoseconds> time_limit;
    // The most bytes kept of each output stream. A stream that carries more is still read to its
    // end, so the child never blocks on a full pipe, but none of it is kept.
    std::size_t output_limit = std::numeric_limits<std::size_t>::max();
};

// How long the output pipes are still read after the child itself has exited while a process it
// left behind holds them open: time for a helper to finish writing, short enough that a daemon
// left behind does not hold up the run. Then every process the child started is ended and the
// output read so far is used.
inline constexpr std::chrono::seconds leftover_grace{1};

struct ChildResult {
    int exit_code = -1;  // -1 when the child ended without an exit code (killed by a signal)
    // The time limit ran out: the child and every process it started were ended, and the output
    // is what had been read by then.
    bool timed_out = false;
    harness::Bytes stdout_bytes;
    harness::Bytes stderr_bytes;
    // The stream carried more than ChildSpec::output_limit bytes; its bytes are then empty.
    bool stdout_over_limit = false;
    bool stderr_over_limit = false;
};

// Starts the child with its standard input, output and error connected to three new pipes and
// nothing else inherited, in a process tree of its own (a process group on POSIX, a job object on
// Windows); closes the input pipe at once without writing, drains both output pipes concurrently
// until they end, and waits for the child, up to the time limit when there is one. A read error
// leaves that stream empty; a stream longer than `request.output_limit` is read to its end but
// not kept. Every process that the child started and left running is ended before this returns:
// at once when the pipes have ended, after leftover_grace when such a process still holds them,
// at the time limit in any case. While it runs, the child's tree is registered for an
// interrupt's clean-up (cleanup.h). Fails only when the child cannot be started or
// waited for.
harness::Expected<ChildResult> run_child(const ChildSpec& request);

// The operating system's id of the calling process.
std::uint64_t current_process_id();

}  // namespace harness
