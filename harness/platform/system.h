// The operating-system services the harness needs, in portable terms. system_posix.cpp and
// system_windows.cpp implement them (the build compiles exactly one), with the portable part of a
// thread's life in system_thread.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "harness/error_kind.h"
#include "harness/expected.h"
#include "harness/setting_value.h"

namespace harness::platform {

// A started OS thread. join() waits for it and tells whether its body ended by throwing; a
// thread never joined keeps running and is left behind when the owner is destroyed (the
// fail-fast path relies on that).
class NativeThread {
public:
    NativeThread();
    NativeThread(NativeThread&&) noexcept;
    NativeThread& operator=(NativeThread&&) noexcept;
    NativeThread(const NativeThread&) = delete;
    NativeThread& operator=(const NativeThread&) = delete;
    ~NativeThread();

    bool joinable() const { return state_ != nullptr; }
    // True when the body ended by throwing.
    bool join();

    struct State;

private:
    explicit NativeThread(std::shared_ptr<State> state);
    friend Expected<NativeThread> start_native_thread(const std::string& name, std::size_t stack_size,
                                                      std::function<void()> body);
    std::shared_ptr<State> state_;  // shared with the running thread
};

// Starts `body` on a new thread with the given name (shortened where the system limits it) and
// stack size in bytes. A refusal because a limit on threads was reached is an error of kind
// WouldBlock.
Expected<NativeThread> start_native_thread(const std::string& name, std::size_t stack_size, std::function<void()> body);

// The program's arguments as UTF-8 text, program path first, from main's argc and argv. On
// Windows they are read from the system's UTF-16 command line instead, because the C runtime's
// argv holds them in the ANSI code page.
std::vector<std::string> process_arguments(int argc, char** argv);

// The operating system's numeric id of the calling thread.
std::uint64_t current_thread_id();

std::uint64_t current_process_id();

// The value of an environment variable: unset; text, when it is valid UTF-8 (POSIX) or valid
// UTF-16 (Windows); or set but not text, kept as the system's bytes or UTF-16 units.
SettingValue environment_variable(const std::string& name);

// Whether standard output is a terminal (on Windows: a console, or an MSYS/Cygwin pty pipe).
bool stdout_is_terminal();

// Makes writes to a closed pipe fail with an error instead of ending the process.
void ignore_broken_pipe_signal();

// A readable stack backtrace of the calling thread, one frame per line.
std::string capture_backtrace();

// The classification and message of an operating-system error code.
ErrorKind os_error_kind(int code);
std::string os_error_message(int code);
int last_os_error_code();

// Standard C library calls report failures in errno. clear_runtime_error() resets that record
// before such a call; runtime_error_code() afterwards gives the operating-system error code of
// the failure (for os_error), or 0 when the call recorded none. On POSIX that is errno itself;
// on Windows errno holds the C runtime's own numbers, so it is the system's code the runtime
// kept, or one translated from errno.
void clear_runtime_error();
int runtime_error_code();

// Whether the error means "a limit on threads was reached".
bool is_thread_limit_error(std::error_code error);

// Asks the system to back a large buffer that is about to be written with its largest pages, where
// it takes such a hint (ignored otherwise): the first touch of fresh memory one small page at a
// time costs more than the writing itself.
void prefer_large_pages(void* data, std::size_t size);

// Creates (or truncates) a file for writing; the path is UTF-8.
Expected<std::FILE*> create_file(const std::string& path);

// Flushes standard output's stream, then writes `bytes` to standard output with as few system
// calls as it takes, past the stream's line buffering; the error of the first failed call (0 for
// none), as runtime_error_code() gives it.
int write_standard_output_whole(std::string_view bytes);

// Holds standard error, then standard output, so that no other thread's output interleaves.
void lock_standard_streams();
void unlock_standard_streams();

}  // namespace harness::platform
