/*
 * Returns the suite's own process id on Windows, from GetCurrentProcessId().
 */
#include <windows.h>

#include "tests/golden_live/own_process.h"

namespace golden_live {

std::uint64_t own_process_id() { return GetCurrentProcessId(); }

}  // namespace golden_live
