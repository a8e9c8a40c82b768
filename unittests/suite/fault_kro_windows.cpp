// Windows parts of the fault double of the tool.
#include "unittests/suite/fault_kro_platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace fault_kro {

void prepare_standard_streams() {
    for (int fd : {0, 1, 2}) (void)_setmode(fd, _O_BINARY);
}

void end_abruptly() {
    // STATUS_CONTROL_C_EXIT: what a process ended from outside commonly reports.
    TerminateProcess(GetCurrentProcess(), 0xC000013A);
    ExitProcess(0xC000013A);
}

std::string open_descriptors() { return {}; }

}  // namespace fault_kro
