// The text that the console reports show after "bench: " for a measured benchmark.
#pragma once

#include <string>

#include "runner/outcome.h"

namespace harness {

// n with a comma between groups of three digits and two decimals: 1234567.891 gives
// "1,234,567.89", 12.5 gives "12.50".
std::string thousands_grouped(double value);

// "{median} ns/iter (+/- {deviation})", the median right-aligned in 14 characters, followed by
// " = {throughput} MB/s" when the throughput is not 0.
std::string benchmark_summary(const BenchSummary& summary);

}  // namespace harness
