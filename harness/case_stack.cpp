#include "harness/case_stack.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "harness/text.h"

namespace harness {

std::size_t case_stack_size(const settings::Source& environment) {
    // A value that is not a whole decimal number leaves the default; a number below what a case
    // needs is raised to the floor instead of letting the case overflow its stack.
    if (const auto value = environment.own(settings::min_stack)) {
        if (const auto parsed = parse_u64(*value)) {
            const std::uint64_t size = std::min<std::uint64_t>(*parsed, std::numeric_limits<std::size_t>::max());
            return std::max(least_case_stack_size, static_cast<std::size_t>(size));
        }
    }
    return default_case_stack_size;
}

}  // namespace harness
