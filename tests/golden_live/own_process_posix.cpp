/*
 * Returns the suite's own process id on POSIX systems, from getpid().
 */
#include <unistd.h>

#include "tests/golden_live/own_process.h"

namespace golden_live {

std::uint64_t own_process_id() { return static_cast<std::uint64_t>(getpid()); }

}  // namespace golden_live
