// The argument of a benchmark body. Run as an ordinary case, iter() calls its function once;
// measured, it times many iterations and summarises them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace harness {

// A benchmark's figures, in nanoseconds per iteration.
struct BenchSummary {
    double median = 0;
    double deviation = 0;             // largest minus smallest sample
    std::uint64_t mb_per_second = 0;  // 0 when the benchmark set no byte count
    double sum = 0;
};

class Bencher {
public:
    explicit Bencher(bool measure) : measure_(measure) {}

    template <class F>
    void iter(F&& body) {
        if (!measure_) {
            body();
            return;
        }
        measure([&](std::uint64_t iterations) {
            for (std::uint64_t i = 0; i < iterations; ++i) body();
        });
    }

    // Bytes processed per iteration, for the throughput figure.
    void set_bytes(std::uint64_t bytes) { bytes_ = bytes; }

    // The figures of the last iter() when measuring; none otherwise.
    std::optional<BenchSummary> summary() const { return summary_; }

private:
    void measure(const std::function<void(std::uint64_t)>& run_iterations);

    bool measure_;
    std::uint64_t bytes_ = 0;
    std::optional<BenchSummary> summary_;
};

}  // namespace harness
