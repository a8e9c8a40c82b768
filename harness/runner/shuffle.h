// The shuffled order of a run: a seed and the case names give the same order every time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "harness/test_case.h"

namespace harness {

// SipHash-1-3 with the key (k0, k1).
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes);

// Reorders the cases by the seed; the same seed and names always give the same order.
void shuffle_cases(std::uint64_t seed, std::vector<TestCase>& cases);

}  // namespace harness
