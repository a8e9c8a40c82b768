// What a suite includes: cases, checks, benchmarks, printing and the harness entry.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "harness/bencher.h"
#include "harness/checks.h"
#include "harness/error.h"
#include "harness/output_capture.h"
#include "harness/settings.h"
#include "harness/suite_hooks.h"
#include "harness/test_case.h"

namespace harness {

// Reads the process command line, runs or lists the selected cases and settles the exit status:
// returns normally for status 0, ends the process with 101 otherwise. While cases run, an
// interrupt (Ctrl-C, SIGTERM, SIGHUP; Ctrl-Break or a closed console on Windows) ends every
// program that run_command started and removes every registered directory (cleanup.h), and then
// ends the process by that interrupt (interrupt.h); so does the end of a run that fail-fast cut
// short, for the cases it left running.
void run_harness(std::span<const TestCase> registry, int argc, char** argv, const SuiteHooks& suite = {});

// The process command line as UTF-8 text, the program's name first: argv on POSIX; on Windows the
// system's own UTF-16 command line, which argv holds only in the code page.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// run_harness with the command line already read (command_line_arguments), for a program that
// takes options of its own off the front before the harness reads the rest.
void run_harness(std::span<const TestCase> registry, std::span<const std::string> arguments,
                 const SuiteHooks& suite = {});

}  // namespace harness
