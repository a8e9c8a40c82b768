// What an interrupt of the run has to clean up before the program ends: the process trees of the
// programs running now and the temporary directories that exist now. The program runner
// (process.h) and whoever makes a temporary directory register here while they own such a thing;
// the platform's interrupt handling (interrupt.h) and the end of a run that fail-fast cut short
// call clean_up_before_exit(). The registry knows nothing of how a tree is ended: its
// registration brings the call that ends it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>

namespace harness {

// A running program with everything it started, as the platform names it: the id of the
// program's own process group on POSIX, the handle of its job object on Windows.
using ProcessTreeId = std::intptr_t;

// Ends the program and every process it started, and waits (where the platform can) until the
// program itself has ended; called by clean_up_before_exit() in ordinary thread context.
using ProcessTreeEnder = void (*)(ProcessTreeId tree) noexcept;

// Holds off an interrupt's clean-up while held. Make a resource and register it under one hold,
// so that no interrupt falls between the two and leaves the resource unseen.
using CleanupHold = std::unique_lock<std::mutex>;
[[nodiscard]] CleanupHold hold_cleanup();

// Registration lasts until the matching unregister call; unregistering something that is not
// registered does nothing. Unregister a tree while its id still names it (before the POSIX group's
// leader is reaped, before the Windows job's handle is closed), and a directory after removing it.
void register_process_tree(const CleanupHold& hold, ProcessTreeId tree, ProcessTreeEnder end);
void unregister_process_tree(ProcessTreeId tree);
// A temporary directory, removed with everything in it (remove_tree, temp_directory.h).
void register_directory(const CleanupHold& hold, const std::filesystem::path& directory);
void unregister_directory(const std::filesystem::path& directory);
// A temporary file that a replacement of a whole file keeps under a name of its own for a moment;
// both calls under the hold of the step that makes or takes away the name.
void register_temp_file(const CleanupHold& hold, const std::filesystem::path& file);
void unregister_temp_file(const CleanupHold& hold, const std::filesystem::path& file);

// Removes every registered temporary file, ends every registered tree, then removes every
// registered directory (again after a short pause while an ending process still writes into it).
// Keeps the registry held when it returns, so that nothing new is started or made until the
// program ends: call it only when the program is about to end, in ordinary thread context (it
// locks and allocates).
void clean_up_before_exit() noexcept;

}  // namespace harness
