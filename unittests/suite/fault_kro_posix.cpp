// POSIX parts of the fault double of the tool.
#include "unittests/suite/fault_kro_platform.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace fault_kro {

std::vector<std::string> arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void prepare_standard_streams() {}

void end_abruptly() {
    ::kill(::getpid(), SIGKILL);
    std::abort();
}

std::string open_descriptors() {
    std::string out;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return out;
    int own = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        if (std::atoi(entry->d_name) == own) continue;
        out += std::string(entry->d_name) + "\n";
    }
    ::closedir(dir);
    return out;
}

}  // namespace fault_kro
