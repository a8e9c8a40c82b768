// How GoogleTest shows an exit status in a failed expectation: its text ("exited with 1").
#pragma once

#include <ostream>

#include "harness/process.h"

namespace harness {

inline void PrintTo(const ExitStatus& status, std::ostream* out) { *out << status.text(); }

}  // namespace harness
