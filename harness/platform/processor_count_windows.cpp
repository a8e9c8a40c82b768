// Windows: the processors of the process's affinity mask, which lies within its processor group;
// Windows has no quota that a process can read in the same way (a job's CPU rate is left alone).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <bit>
#include <cstdint>

#include "platform/processor_count.h"

namespace harness::platform {

std::size_t available_processors() {
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != 0 && process_mask != 0) {
        return static_cast<std::size_t>(std::popcount(static_cast<std::uintptr_t>(process_mask)));
    }
    const DWORD group = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return group > 0 ? static_cast<std::size_t>(group) : 1;
}

}  // namespace harness::platform
