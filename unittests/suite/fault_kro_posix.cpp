// POSIX parts of the fault double of the tool.
#include "unittests/suite/fault_kro_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

// The helper started below gets this process's environment as it is at that moment, including the
// mode and helper variables that start_helper has just changed.
extern char** environ;

namespace fault_kro {

std::vector<std::string> arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void prepare_standard_streams() {}

// SIGKILL cannot be caught or ignored, so the process ends here with no exit code; abort is
// reached only if kill returns, which keeps the function from returning as [[noreturn]] requires.
void end_abruptly() {
    ::kill(::getpid(), SIGKILL);
    std::abort();
}

std::string open_descriptors() {
    std::string out;
    // Linux lists each open descriptor as an entry of /proc/self/fd; without /proc the result
    // stays empty and main exits with 5.
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return out;
    int own = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        // Opening the directory adds a descriptor of its own, which is left out so that only the
        // descriptors the process had before are listed.
        if (std::atoi(entry->d_name) == own) continue;
        out += std::string(entry->d_name) + "\n";
    }
    ::closedir(dir);
    return out;
}

void ignore_interrupts() {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, SIG_IGN);
}

long process_id() { return static_cast<long>(::getpid()); }

std::string write_to_terminal() {
    // O_NOCTTY keeps the terminal from becoming the controlling one if there is none; O_CLOEXEC
    // keeps helpers from inheriting the descriptor.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::string("cannot open the terminal: ") + std::strerror(errno);
    constexpr std::string_view line = "fault_kro was here\n";
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
    return "opened the terminal";
}

long start_helper() {
    ::setenv("FAULT_KRO_MODE", "sleep", 1);
    ::unsetenv("FAULT_KRO_GRANDCHILD");
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0) return -1;
    const char* escape = std::getenv("FAULT_KRO_ESCAPE");
    if (escape != nullptr && std::string_view(escape) == "1")
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char name[] = "fault_kro";
    char live[] = "live";
    char* argv[] = {name, live, nullptr};
    pid_t pid = -1;
    // /proc/self/exe starts this same binary again. With no file actions, the child keeps
    // descriptors 0 to 2 and so holds the same pipes. Its argument "live" lets
    // FAULT_KRO_SLEEP_ARG=live select it.
    const int status = ::posix_spawn(&pid, "/proc/self/exe", nullptr, &attributes, argv, environ);
    ::posix_spawnattr_destroy(&attributes);
    return status == 0 ? static_cast<long>(pid) : -1;
}

}  // namespace fault_kro
