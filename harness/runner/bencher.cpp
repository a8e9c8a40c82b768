/*
 * Measures a benchmark body's speed in two phases. First it doubles the iteration count from 1
 * until one call of run_iterations takes at least 1 ms. Then it times 50 samples at that count and
 * stores their per-iteration median, range and sum in summary_, with a throughput when bytes_ is
 * set.
 */
#include "harness/bencher.h"

#include <algorithm>
#include <chrono>

namespace harness {

void Bencher::measure(const std::function<void(std::uint64_t)>& run_iterations) {
    using Clock = std::chrono::steady_clock;
    constexpr int sample_count = 50;
    constexpr auto sample_target = std::chrono::milliseconds(1);

    // Grow the iteration count until one sample takes about the target time.
    std::uint64_t iterations = 1;
    while (true) {
        const auto start = Clock::now();
        run_iterations(iterations);
        const auto elapsed = Clock::now() - start;
        // The 2^40 cap ends the growth for bodies too fast to ever reach the target.
        if (elapsed >= sample_target || iterations >= (std::uint64_t{1} << 40)) break;
        iterations *= 2;
    }

    std::vector<double> samples;  // nanoseconds per iteration
    samples.reserve(sample_count);
    for (int i = 0; i < sample_count; ++i) {
        const auto start = Clock::now();
        run_iterations(iterations);
        const auto elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start);
        samples.push_back(elapsed.count() / static_cast<double>(iterations));
    }
    std::sort(samples.begin(), samples.end());
    BenchSummary summary;
    // With 50 sorted samples the median averages indices 24 and 25, since the count is even.
    summary.median = (samples[sample_count / 2 - 1] + samples[sample_count / 2]) / 2;
    // The deviation here is the full range, slowest sample minus fastest.
    summary.deviation = samples.back() - samples.front();
    for (const double sample : samples) summary.sum += sample;
    if (bytes_ != 0 && summary.median > 0) {
        const double bytes_per_second = static_cast<double>(bytes_) * 1e9 / summary.median;
        // Example: bytes_ 1000 at a 500 ns median gives 2e9 bytes/s, stored as 2000, truncated to
        // a whole number.
        summary.mb_per_second = static_cast<std::uint64_t>(bytes_per_second / 1'000'000);
    }
    summary_ = summary;
}

}  // namespace harness
