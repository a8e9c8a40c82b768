// Runs one case body on the calling thread: its output captured, its thread named after it,
// every way it can end caught and classified.
#pragma once

#include <cstddef>

#include "harness/test_case.h"
#include "runner/outcome.h"
#include "runner/run_options.h"

namespace harness {

// Runs the body with the calling thread's output captured and returns its result; `measure`
// runs a benchmark body for its figures. A failure report goes into the captured output.
CompletedCase execute_case(std::size_t sequence, const TestCase& test_case, const RunOptions& options, bool measure);

}  // namespace harness
