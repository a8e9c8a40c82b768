// Rendering a large standard-output mismatch in the equality form: 64 MiB of captured output
// against a golden output of the same length that differs in its last byte, both shown as byte
// lists of decimal numbers, through check_eq on harness::Bytes as a case does it. The rate counts
// the 64 MiB of mismatching output, in MB/s (10^6 bytes); the equality form renders it twice, once
// in each list. Prints the rate of a repeated rendering and its ratio to the target, and the rate
// of the process's first rendering, whose memory comes fresh from the system.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "harness/checks.h"

namespace {

constexpr std::size_t output_size = std::size_t{64} << 20;
constexpr double target_megabytes_per_second = 300.0;

// Every byte value, spread the way arbitrary tool output spreads them.
const harness::Bytes& captured_output() {
    static const harness::Bytes bytes = [] {
        harness::Bytes result(output_size);
        std::mt19937_64 random(20240517);
        for (auto& byte : result) byte = static_cast<std::uint8_t>(random());
        return result;
    }();
    return bytes;
}

const harness::Bytes& golden_output() {
    static const harness::Bytes bytes = [] {
        harness::Bytes result = captured_output();
        result.back() ^= 0x5A;
        return result;
    }();
    return bytes;
}

double megabytes_per_second = 0;
double first_megabytes_per_second = 0;

void equality_form_of_mismatch(benchmark::State& state) {
    const harness::Bytes& actual = captured_output();
    const harness::Bytes& expected = golden_output();
    for (auto _ : state) {
        try {
            harness::check_eq(actual, expected);
            state.SkipWithError("the outputs compared equal");
            break;
        } catch (const harness::CaseFailure& failure) {
            benchmark::DoNotOptimize(failure.message().data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output_size));
}

// The two lists alone, without the message around them.
void byte_list_alone(benchmark::State& state) {
    const harness::Bytes& actual = captured_output();
    for (auto _ : state) {
        std::string list = harness::byte_list(actual);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output_size));
}

// A list short enough that its memory comes back from the allocator warm on every iteration: the
// rendering itself, without the first touch of fresh pages.
void byte_list_warm_1mib(benchmark::State& state) {
    const std::span<const std::uint8_t> input(captured_output().data(), std::size_t{1} << 20);
    for (auto _ : state) {
        std::string list = harness::byte_list(input);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// What memory fresh from the system costs here before anything is written to it: the 64 MiB
// lists and the message around them live in such memory, so this is the ceiling of the others.
void first_touch_of_fresh_memory(benchmark::State& state) {
    constexpr std::size_t size = std::size_t{256} << 20;
    for (auto _ : state) {
        std::string fresh(size, ' ');
        benchmark::DoNotOptimize(fresh.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Registered first and run once: no earlier rendering has left memory behind.
BENCHMARK(equality_form_of_mismatch)
    ->Name("first_equality_form_of_mismatch")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(equality_form_of_mismatch)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(byte_list_alone)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(byte_list_warm_1mib)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(first_touch_of_fresh_memory)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;  // not the aggregates of repetitions
            const double rate = static_cast<double>(output_size) / (run.GetAdjustedRealTime() / 1000.0) / 1e6;
            if (run.benchmark_name().starts_with("first_equality_form")) {
                first_megabytes_per_second = rate;
            } else if (run.benchmark_name().starts_with("equality_form")) {
                megabytes_per_second = rate;  // the last repetition
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf(
            "\nequality form of a 64 MiB mismatch (its output shown in both lists): %.0f MB/s; "
            "ratio to the target %.2f (target >= 1.00 at %.0f MB/s)\n"
            "the process's first such rendering, in fresh memory: %.0f MB/s; ratio %.2f\n",
            megabytes_per_second, megabytes_per_second / target_megabytes_per_second, target_megabytes_per_second,
            first_megabytes_per_second, first_megabytes_per_second / target_megabytes_per_second);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
