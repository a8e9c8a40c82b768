// Whether a process that a test's tool started is still running, for the tests that check that a
// run leaves nothing behind. process_probe_posix.cpp and process_probe_windows.cpp implement it.
#pragma once

#include <chrono>

namespace golden_live::testing {

// True while the process with this id runs; an ended process that is not yet reaped counts as
// ended.
bool process_running(long id);

// Polls until the process has ended or `patience` has passed; whether it ended. Processes ended
// by a signal disappear a moment later, and a busy machine stretches that moment.
bool process_ends_within(long id, std::chrono::milliseconds patience);

// Ends the process at once; for tests that leave one behind on purpose.
void end_process(long id);

}  // namespace golden_live::testing
