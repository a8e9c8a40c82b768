// POSIX: the test process's environment through setenv and unsetenv.
#include "unittests/platform/test_environment.h"

#include <pthread.h>
#include <stdlib.h>

#include <cerrno>

namespace harness::testing {

// Any existing value is replaced (the overwrite flag is 1); the results of setenv and unsetenv are
// not looked at.
void set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

// Same code and text as missing_file_error, since POSIX reports both cases as ENOENT.
SystemError missing_directory_error() { return {ENOENT, "No such file or directory"}; }

SystemError broken_pipe_error() { return {EPIPE, "Broken pipe"}; }

SystemError missing_file_error() { return {ENOENT, "No such file or directory"}; }

SystemError directory_read_error() { return {EISDIR, "Is a directory"}; }

SystemError access_denied_error() { return {EACCES, "Permission denied"}; }

SystemError thread_limit_error() { return {EAGAIN, "Resource temporarily unavailable"}; }

SystemError not_permitted_error() { return {EPERM, "Operation not permitted"}; }

bool posix_system() { return true; }

bool has_attribute_console() { return false; }

std::string system_thread_name() {
    // The zeroed 64-byte buffer holds Linux's 15-byte name and its terminator; a failing call
    // yields an empty string.
    char name[64] = {};
    if (::pthread_getname_np(::pthread_self(), name, sizeof name) != 0) return {};
    return name;
}

}  // namespace harness::testing
