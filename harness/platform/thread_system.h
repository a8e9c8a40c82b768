// The few system calls behind NativeThread, whose life system_thread.cpp keeps on every platform;
// system_posix.cpp and system_windows.cpp implement them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "harness/expected.h"

namespace harness::platform::thread_system {

// The system's handle of a started thread (a pthread_t, a Windows HANDLE) as one word; only the
// platform file reads it.
using Handle = std::uintptr_t;

// What a new thread is handed: its own reference to the state it shares with its NativeThread.
// system_thread.cpp defines it.
struct Start;

// The whole life of a new thread, called by the platform's thread entry and by nothing else: names
// the thread, runs the body, records whether it threw, then deletes `thread_start`.
void run(Start* thread_start) noexcept;

// Starts a thread with a stack of at least `stack_size` bytes (where the system takes the size)
// that calls run(thread_start.release()). `thread_start` is released exactly when the thread has
// started, even when an error follows; the thread then runs on, unjoined.
Expected<Handle> start(std::size_t stack_size, std::unique_ptr<Start>& thread_start);

// Names the calling thread, shortened where the system limits names; where the system keeps no
// names it does nothing.
void name_current_thread(const std::string& name);

// Waits until the thread has ended, then frees the handle.
void join(Handle thread);

// Frees the handle of a thread that is not joined; the thread runs on by itself.
void let_go(Handle thread);

}  // namespace harness::platform::thread_system
