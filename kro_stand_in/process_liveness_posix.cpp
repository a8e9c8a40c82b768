// POSIX: signal 0 checks for existence and permission without delivering anything (kill(2)).
#include "kro_stand_in/process_liveness.h"

#include <cerrno>
#include <limits>

#include <signal.h>
#include <sys/types.h>

namespace kro {

bool process_is_running(std::int64_t pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    // EPERM: the process exists but belongs to someone else.
    return errno == EPERM;
}

}  // namespace kro
