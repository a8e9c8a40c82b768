// One measurement taken in a child process of its own, so that its peak memory is its own: the
// benchmark starts itself again with `--measure <what>`, and the child prints "<seconds> <peak>".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace golden_live::bench {

struct ChildMeasurement {
    double seconds = 0;
    std::uint64_t peak = 0;  // peak resident bytes
};

// Runs `program --measure <what>` and reads its answer; nothing when the child failed or printed
// something else.
std::optional<ChildMeasurement> measure_in_child(const std::filesystem::path& program, const std::string& what);

}  // namespace golden_live::bench
