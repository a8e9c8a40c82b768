// Pieces of starting a child with posix_spawn(3), shared by the tool runner and the benchmarks'
// bare runner.
#pragma once

#include <string>
#include <vector>

#include "harness/process.h"

namespace harness {

// "NAME=value" entries: the inherited environment without the removed and the overridden names,
// then the overrides.
std::vector<std::string> child_environment(const Command& command);

// The texts as the null-terminated pointer array that argv and envp take; valid while `texts`
// lives unchanged.
std::vector<char*> pointers(std::vector<std::string>& texts);

}  // namespace harness
