// Sets and removes environment variables of the test process, for the tests of the platform's
// environment reading, and names the system errors that tests provoke as this platform reports
// them.
#pragma once

#include <optional>
#include <string>

namespace harness::testing {

// Sets `name` to `value` (UTF-8), or removes it when `value` is none. Not thread-safe: call it
// while no other thread reads the environment.
void set_environment_variable(const std::string& name, const std::optional<std::string>& value);

// An operating-system error as this platform reports it: the system's code and its own text.
struct SystemError {
    int code;
    std::string message;
};

// Creating a file in a directory that does not exist.
SystemError missing_directory_error();
// Writing to a pipe whose reading end is closed.
SystemError broken_pipe_error();
// Opening a file that does not exist.
SystemError missing_file_error();
// Opening a directory to read it as a file.
SystemError directory_read_error();
// An operation refused by the access rights of a file.
SystemError access_denied_error();
// A refusal to start a thread because a limit on threads was reached.
SystemError thread_limit_error();
// An operation refused for lack of privilege.
SystemError not_permitted_error();

// Whether this is a POSIX system, for the checks of POSIX behaviour (permission bits, paths
// such as /proc) that have no Windows counterpart.
bool posix_system();

// The system's name of the calling thread, as a debugger shows it (shortened where the system
// limits names: 15 bytes on Linux); empty where the system keeps none.
std::string system_thread_name();

// Whether standard output of this platform may be an attribute console (Windows), the fallback
// of the console output when no terminal description is usable.
bool has_attribute_console();

}  // namespace harness::testing
