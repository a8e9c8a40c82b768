// Whether a process id names a running process: how the tool tells a live session from one whose
// owner has gone. process_liveness_posix.cpp and process_liveness_windows.cpp implement it.
#pragma once

#include <cstdint>
#include <functional>

namespace kro {

// True when a process with this id exists and has not ended. Ids that cannot name a process
// (zero, negative, beyond the system's id type) are never running; on POSIX this keeps 0 and -1
// from meaning "the process group" and "every process".
bool process_is_running(std::int64_t pid);

// The liveness test as the session reader takes it, so that tests can decide without processes.
using ProcessProbe = std::function<bool(std::int64_t pid)>;

}  // namespace kro
