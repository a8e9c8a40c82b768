// What a suite includes: cases, checks, printing and the harness entry.
#pragma once

#include <span>

#include "harness/checks.h"
#include "harness/output_capture.h"
#include "harness/test_case.h"

namespace harness {

// Reads the process command line, runs or lists the selected cases and settles the exit status:
// returns normally for status 0, ends the process with 101 otherwise.
void run_harness(std::span<const TestCase> registry, int argc, char** argv);

}  // namespace harness
