// POSIX (Linux): the process's state in /proc/<id>/stat; a zombie (Z) or dead (X) one has ended.
#include <signal.h>

#include <fstream>
#include <string>

#include "unittests/suite/process_probe.h"

namespace golden_live::testing {

bool process_running(long id) {
    std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    // "<id> (<name>) <state> ...": the name may hold spaces and parentheses, the state follows the last ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return false;
    const char state = text[close + 2];
    return state != 'Z' && state != 'X';
}

void end_process(long id) { ::kill(static_cast<pid_t>(id), SIGKILL); }

}  // namespace golden_live::testing
