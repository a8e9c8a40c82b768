// How many cases run at once when the command line does not say.
#pragma once

#include <cstddef>
#include <string>
#include <variant>

#include "harness/settings.h"

namespace harness {

// The worker count when the command line gives none: the worker-count setting, else the number
// of logical processors (1 when unknown). An invalid setting gives the stop message.
std::variant<std::size_t, std::string> default_worker_count(const settings::Source& environment);

}  // namespace harness
