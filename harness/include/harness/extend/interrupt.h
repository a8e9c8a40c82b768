// A clean interrupt of the run: on Ctrl-C, SIGTERM or SIGHUP (on Windows Ctrl-C, Ctrl-Break or the
// console being closed) the running programs and everything they started are ended and every
// registered temporary directory is removed (cleanup.h), and then the program ends the way a
// program ended by that interrupt ends, so that a shell or CI sees the interrupt. run_harness
// installs it for every suite that runs cases. interrupt_posix.cpp and interrupt_windows.cpp
// implement it.
#pragma once

namespace harness {

// Once per process, before the first case thread starts (the POSIX side blocks the signals in the
// calling thread, and only threads started afterwards inherit that). Later calls do nothing.
// The handling lasts until the process ends: an interrupt that comes while the program ends on
// its own (exit, or a return from main) still ends it by that interrupt.
void install_interrupt_cleanup();

// Hands the interrupts back to the system for the rest of the program's life, after the run's own
// clean-up: an interrupt from now on ends the program by that interrupt at once, and one whose
// clean-up has already begun is waited for (it ends the program). For a program that ends without
// exit's handlers (std::_Exit), which would otherwise race a late interrupt and end with its own
// status; exit calls it too. Does nothing before install_interrupt_cleanup().
void hand_back_interrupts();

}  // namespace harness
