// POSIX: path lists split at ':', the home is HOME, a program's file name is its name, and a file
// may be started when it is a regular file with execute permission (access(2) with X_OK).
#include "platform/system_conventions.h"

#include <sys/stat.h>
#include <unistd.h>

namespace harness::platform {

std::string_view platform_name() { return "posix"; }

std::vector<std::string> default_shell() { return {"sh", "-c"}; }

std::filesystem::path::value_type path_list_separator() { return ':'; }

std::vector<std::string> home_variables() { return {"HOME"}; }

std::vector<std::string> candidate_file_names(std::string_view name, std::string_view) { return {std::string(name)}; }

std::string_view executable_suffix() { return ""; }

bool is_runnable_file(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    return ::access(file.c_str(), X_OK) == 0;
}

bool input_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

bool output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace harness::platform
