// How many processors this process may keep busy at once, which is the default worker count:
// the processors it may run on, bounded by a processor quota where one is set. The quota's text
// formats are read by portable functions of their own (processor_count.cpp); the system's answers
// come from processor_count_posix.cpp or processor_count_windows.cpp.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace harness::platform {

// The processors of the affinity mask (sched_getaffinity on Linux; the process's affinity within
// its processor group on Windows), bounded by a cgroup v2 `cpu.max` quota of the process's cgroup
// or one of its parents (Linux). Never 0: 1 when nothing can be learnt.
std::size_t available_processors();

// What a cgroup v2 `cpu.max` file allows: "<quota> <period>" in microseconds allows quota / period
// processors, rounded up and at least 1; "max" (with or without a period) sets no bound, and so
// does text in any other form (none).
std::optional<std::size_t> cpu_max_processors(std::string_view text);

// The cgroup v2 path in the text of /proc/self/cgroup: the line "0::<path>"; none without one
// (a machine with cgroup v1 alone).
std::optional<std::string> cgroup_v2_path(std::string_view proc_self_cgroup);

// The tightest bound of the `cpu.max` files of the cgroup `path` (absolute, as /proc/self/cgroup
// names it) below the hierarchy's mount `root` and of each of its parents up to `root` itself: a
// parent's quota bounds its children too. A missing or unreadable file sets no bound; none when
// no file sets one.
std::optional<std::size_t> cgroup_quota_processors(const std::filesystem::path& root, std::string_view path);

}  // namespace harness::platform
