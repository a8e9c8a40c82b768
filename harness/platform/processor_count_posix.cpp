// POSIX: the affinity mask of sched_getaffinity(2) where the system has it (Linux), else the
// processors online; on Linux also the cgroup v2 quota of /sys/fs/cgroup.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "platform/processor_count.h"

namespace harness::platform {
namespace {

std::size_t processors_online() {
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<std::size_t>(online) : 1;
}

std::size_t affinity_processors() {
#if defined(__linux__)
    // A mask larger than the default cpu_set_t, for machines with more than 1024 processors.
    for (std::size_t count = CPU_SETSIZE; count <= 1u << 20; count *= 2) {
        cpu_set_t* set = CPU_ALLOC(count);
        if (set == nullptr) break;
        const std::size_t size = CPU_ALLOC_SIZE(count);
        const int read = ::sched_getaffinity(0, size, set);
        const int processors = read == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (read == 0) return processors > 0 ? static_cast<std::size_t>(processors) : 1;
        if (errno != EINVAL) break;
    }
#endif
    return processors_online();
}

std::optional<std::size_t> quota_processors() {
#if defined(__linux__)
    std::ifstream in("/proc/self/cgroup", std::ios::binary);
    if (!in) return std::nullopt;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto path = cgroup_v2_path(text);
    if (!path) return std::nullopt;
    return cgroup_quota_processors("/sys/fs/cgroup", *path);
#else
    return std::nullopt;
#endif
}

}  // namespace

std::size_t available_processors() {
    std::size_t processors = affinity_processors();
    if (const auto quota = quota_processors()) processors = std::min(processors, *quota);
    return std::max<std::size_t>(processors, 1);
}

}  // namespace harness::platform
