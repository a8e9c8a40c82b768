// What an interrupt of the run has to clean up before the program ends: the process trees of the
// tools running now and the sandbox homes that exist now. The child runner and the sandbox homes
// register here while they own such a thing; the platform's interrupt handling (interrupt.h) and
// the end of a run that fail-fast cut short call clean_up_before_exit().
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>

namespace harness {

// A running tool with everything it started, as the platform names it: the id of the tool's own
// process group on POSIX, the handle of its job object on Windows.
using ProcessTreeId = std::intptr_t;

// Holds off an interrupt's clean-up while held. Make a resource and register it under one hold,
// so that no interrupt falls between the two and leaves the resource unseen.
using CleanupHold = std::unique_lock<std::mutex>;
[[nodiscard]] CleanupHold hold_cleanup();

// Registration lasts until the matching unregister call; unregistering something that is not
// registered does nothing. Unregister a tree while its id still names it (before the POSIX group's
// leader is reaped, before the Windows job's handle is closed), and a home after removing it.
void register_tree(const CleanupHold& hold, ProcessTreeId tree);
void unregister_tree(ProcessTreeId tree);
void register_home(const CleanupHold& hold, const std::filesystem::path& home);
void unregister_home(const std::filesystem::path& home);
// A temporary file that a replacement of a whole file keeps under a name of its own for a moment;
// both calls under the hold of the step that makes or takes away the name.
void register_temp_file(const CleanupHold& hold, const std::filesystem::path& file);
void unregister_temp_file(const CleanupHold& hold, const std::filesystem::path& file);

// Removes every registered temporary file, ends every registered tree, then removes every registered home (again after a short pause while
// an ending process still writes into it). Keeps the registry held when it returns, so that
// nothing new is started or made until the program ends: call it only when the program is about to
// end, in ordinary thread context (it locks and allocates).
void clean_up_before_exit() noexcept;

// Ends the tool and every process it started, and waits (where the platform can) until the tool
// itself has ended. process_posix.cpp and process_windows.cpp implement it.
void end_process_tree(ProcessTreeId tree) noexcept;

}  // namespace harness
