/*
 * Works out how many processors a cgroup v2 quota allows. cgroup_v2_path picks the process's
 * cgroup out of /proc/self/cgroup text. cgroup_quota_processors then walks from that cgroup's
 * directory up to the mount root, reading each cpu.max through cpu_max_processors and keeping the
 * smallest count. The parsers take text rather than files, so their edges can be tested without a
 * real cgroup.
 */
#include "platform/processor_count.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace harness::platform {
namespace {

// Strict: empty text, a sign, spaces, trailing characters or a value too large for 64 bits each
// give none.
std::optional<std::uint64_t> whole_number(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || rest != end || text.empty()) return std::nullopt;
    return value;
}

// Reads at most 256 bytes; gcount keeps only what was read, even though a short read sets the
// stream's fail bit.
std::optional<std::string> read_small_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    // cpu.max holds two numbers; a few hundred bytes is more than any such file.
    text.resize(256);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

}  // namespace

std::optional<std::size_t> cpu_max_processors(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    const std::size_t space = text.find(' ');
    const std::string_view quota_text = text.substr(0, space);
    if (quota_text == "max") return std::nullopt;
    if (space == std::string_view::npos) return std::nullopt;
    const auto quota = whole_number(quota_text);
    const auto period = whole_number(text.substr(space + 1));
    if (!quota || !period || *period == 0) return std::nullopt;
    // Rounds up: quota 150000 over period 100000 is 1, plus 1 for the remainder, so 2 processors;
    // quota 0 gives 0, which is raised to 1 below.
    const std::uint64_t processors = *quota / *period + (*quota % *period != 0 ? 1 : 0);
    return static_cast<std::size_t>(std::max<std::uint64_t>(processors, 1));
}

std::optional<std::string> cgroup_v2_path(std::string_view proc_self_cgroup) {
    while (!proc_self_cgroup.empty()) {
        const std::size_t end = proc_self_cgroup.find('\n');
        const std::string_view line = proc_self_cgroup.substr(0, end);
        if (line.substr(0, 3) == "0::") return std::string(line.substr(3));
        if (end == std::string_view::npos) break;
        proc_self_cgroup.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::optional<std::size_t> cgroup_quota_processors(const std::filesystem::path& root, std::string_view path) {
    std::optional<std::size_t> bound;
    // relative_path drops the leading slash so that root / relative stays under root, and
    // lexically_normal folds dots: "/a/./b" becomes "a/b".
    std::filesystem::path relative = std::filesystem::path(std::string(path)).relative_path().lexically_normal();
    // A path that climbs above the root (a cgroup outside this namespace's view) is read from the root alone.
    if (!relative.empty() && *relative.begin() == "..") relative.clear();
    while (true) {
        const std::filesystem::path directory = relative.empty() || relative == "." ? root : root / relative;
        if (const auto text = read_small_file(directory / "cpu.max")) {
            if (const auto processors = cpu_max_processors(*text)) {
                // A child allowing 4 under a parent allowing 2 gives 2.
                bound = bound ? std::min(*bound, *processors) : *processors;
            }
        }
        if (relative.empty() || relative == ".") break;
        // The parent_path of a single name is empty, so root is read last and the loop then stops.
        relative = relative.parent_path();
    }
    return bound;
}

}  // namespace harness::platform
