// POSIX: the default worker count follows the affinity mask, as `taskset -c 0-1` sets it.
#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/processor_count.h"

namespace harness::platform {
namespace {

#if defined(__linux__)
// Pins a new thread (the mask is per thread, and available_processors asks for the calling one)
// to the first `count` processors of the test's own mask.
std::size_t available_when_pinned_to(int count) {
    std::size_t available = 0;
    std::thread pinned([&] {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        ASSERT_EQ(::sched_getaffinity(0, sizeof mask, &mask), 0);
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
            if (CPU_ISSET(cpu, &mask)) {
                CPU_SET(cpu, &narrow);
                ++taken;
            }
        }
        ASSERT_EQ(taken, count);
        ASSERT_EQ(::sched_setaffinity(0, sizeof narrow, &narrow), 0);
        available = available_processors();
    });
    pinned.join();
    return available;
}

TEST(ProcessorCountPosix, FollowsTheAffinityMask) {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    ASSERT_EQ(::sched_getaffinity(0, sizeof mask, &mask), 0);
    const int allowed = CPU_COUNT(&mask);
    if (allowed < 2) GTEST_SKIP() << "needs two processors";
    // The quota may bound it further; on this machine the quota, if any, is the same in each case.
    const std::size_t unpinned = available_processors();
    EXPECT_LE(unpinned, static_cast<std::size_t>(allowed));
    EXPECT_EQ(available_when_pinned_to(1), 1u);
    EXPECT_EQ(available_when_pinned_to(2), std::min<std::size_t>(2, unpinned));
}
#endif

}  // namespace
}  // namespace harness::platform
