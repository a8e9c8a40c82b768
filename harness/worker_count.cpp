/*
 * The default worker count is the threads setting when the environment sets it, and it must parse
 * to a positive integer, or else the logical processor count.
 */
#include "harness/worker_count.h"

#include <thread>

#include "harness/text.h"

namespace harness {

std::variant<std::size_t, std::string> default_worker_count(const settings::Source& environment) {
    if (const auto value = environment.own(settings::threads)) {
        const auto parsed = parse_u64(*value);
        if (!parsed || *parsed == 0) {
            return "the setting " + environment.name(settings::threads) + " is " + quoted_text(*value) +
                   ", but it should be a positive integer";
        }
        return static_cast<std::size_t>(*parsed);
    }
    // hardware_concurrency gives 0 when the count is unknown; one worker is used then.
    const unsigned processors = std::thread::hardware_concurrency();
    return processors == 0 ? std::size_t{1} : std::size_t{processors};
}

}  // namespace harness
