// The suite's own process id, which fixtures write where the tool expects a running process.
// own_process_posix.cpp and own_process_windows.cpp implement it.
#pragma once

#include <cstdint>

namespace golden_live {

std::uint64_t own_process_id();

}  // namespace golden_live
