#include "harness/case_stack.h"

#include <algorithm>
#include <cstdint>

#include "harness/text.h"

namespace harness {

std::size_t case_stack_size(const settings::Source& environment) {
    // A value that is not a whole decimal number leaves the default; a number below what a case
    // needs is raised to the floor instead of letting the case overflow its stack, and one beyond
    // what a thread can be given is lowered to the ceiling instead of stopping the run.
    if (const auto value = environment.own(settings::min_stack)) {
        if (const auto parsed = parse_u64(*value)) {
            const std::uint64_t size = std::min<std::uint64_t>(*parsed, most_case_stack_size);
            return std::max(least_case_stack_size, static_cast<std::size_t>(size));
        }
    }
    return default_case_stack_size;
}

}  // namespace harness
