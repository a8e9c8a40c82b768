// What the fault double of the tool does differently on each platform.
#pragma once

#include <string>
#include <vector>

namespace fault_kro {

// Makes the standard streams pass bytes unchanged (Windows opens them in text mode).
void prepare_standard_streams();

// The program's arguments as UTF-8, program path first. Windows hands main its arguments in the
// ANSI code page; they are read from the UTF-16 command line there.
std::vector<std::string> arguments(int argc, char** argv);

// Ends the process the hardest way the platform has: killed by a signal on POSIX, which leaves
// no exit code; terminated from within on Windows.
[[noreturn]] void end_abruptly();

// The numbers of the process's open file descriptors, one per line; empty when they cannot be
// listed (Windows has handles instead).
std::string open_descriptors();

// Makes this process ignore what an interrupt of the suite may send it too: SIGINT, SIGTERM and
// SIGHUP on POSIX, Ctrl-C and Ctrl-Break on Windows (where the system ends a process once its
// console has closed, whatever its handlers answer).
void ignore_interrupts();

long process_id();

// Opens the process's controlling terminal (/dev/tty on POSIX, the console's CONOUT$ on Windows)
// and writes a line to it, past the standard streams: "opened the terminal", or "cannot open the
// terminal: " and the system's reason.
std::string write_to_terminal();

// Starts a copy of this program in mode sleep, without a helper of its own, that inherits the
// standard streams: in this process's group, or with FAULT_KRO_ESCAPE=1 in a session of its own
// (POSIX). Returns its process id, or -1 when it cannot be started.
long start_helper();

}  // namespace fault_kro
