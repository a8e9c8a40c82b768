/*
 * Orders cases by a seed: a keyed hash of the case names gives a constant for the list, and a
 * chain of hashes of the seed with that constant drives a front-to-back swap shuffle.
 */
#include "runner/shuffle.h"

#include <utility>

namespace harness {

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes) {
    std::uint64_t v0 = k0 ^ 0x736f6d6570736575ULL;
    std::uint64_t v1 = k1 ^ 0x646f72616e646f6dULL;
    std::uint64_t v2 = k0 ^ 0x6c7967656e657261ULL;
    std::uint64_t v3 = k1 ^ 0x7465646279746573ULL;
    const auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    const auto round = [&] {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    };
    const std::size_t length = bytes.size();
    const std::size_t whole = length - length % 8;
    // Each whole 8-byte block is read as a little-endian word.
    for (std::size_t at = 0; at < whole; at += 8) {
        std::uint64_t m = 0;
        for (int i = 7; i >= 0; --i) m = (m << 8) | bytes[at + static_cast<std::size_t>(i)];
        v3 ^= m;
        round();
        v0 ^= m;
    }
    // The final word holds the low byte of the length in its top byte and the remaining 1 to 7
    // bytes below it; when the length is a multiple of 8, only the length is there.
    std::uint64_t last = static_cast<std::uint64_t>(length & 0xFF) << 56;
    for (std::size_t i = 0; i < length % 8; ++i) last |= static_cast<std::uint64_t>(bytes[whole + i]) << (8 * i);
    v3 ^= last;
    round();
    v0 ^= last;
    v2 ^= 0xFF;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}

void shuffle_cases(std::uint64_t seed, std::vector<TestCase>& cases) {
    const auto append_u64 = [](std::vector<std::uint8_t>& bytes, std::uint64_t value) {
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const auto hash = [](const std::vector<std::uint8_t>& bytes) { return siphash13(0, 0, bytes); };

    std::vector<std::uint8_t> names;
    append_u64(names, cases.size());
    for (const TestCase& test_case : cases) {
        append_u64(names, 2);
        names.insert(names.end(), test_case.name.begin(), test_case.name.end());
        // Marks the end of each name, so that the names "ab", "c" and "a", "bc" hash differently.
        names.push_back(0xFF);
        append_u64(names, 0);
    }
    const std::uint64_t extra = hash(names);

    std::uint64_t state = seed;
    const std::size_t n = cases.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<std::uint8_t> pair;
        append_u64(pair, state);
        append_u64(pair, extra);
        state = hash(pair);
        // j falls in [i, n): for example, with n = 3 at i = 0 any of the three cases can move to
        // the front, and at i = 2 the last case stays where it is.
        const std::size_t j = i + static_cast<std::size_t>(state % (n - i));
        std::swap(cases[i], cases[j]);
    }
}

}  // namespace harness
