// Draining a tool that writes 256 MiB to standard output and 256 MiB to standard error at the
// same time: the suite's child runner beside two plain reader threads on a bare pipe pair. Each
// measurement runs in a child process of its own (this program with `--measure runner|bare`), so
// that each has its own peak resident memory; the two alternate. Prints the drain rates, their
// ratio, and the runner's peak memory against the bytes it keeps (VmHWM, the whole process).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "bench/suite/bare_process.h"
#include "bench/suite/child_measurement.h"
#include "harness/process.h"

namespace {

constexpr std::size_t stream_mebibytes = 256;
constexpr std::size_t stream_bytes = stream_mebibytes << 20;
constexpr std::size_t kept_bytes = 2 * stream_bytes;

std::filesystem::path this_program;

// The flood's pattern: byte i of each stream is i mod 256.
bool is_flood(const harness::Bytes& bytes) {
    if (bytes.size() != stream_bytes) return false;
    for (std::size_t i = 0; i < bytes.size(); i += 4093) {
        if (bytes[i] != static_cast<std::uint8_t>(i)) return false;
    }
    return bytes.back() == static_cast<std::uint8_t>(bytes.size() - 1);
}

// One measurement, in its own process: prints "<seconds> <peak bytes>" and exits 0 when both
// streams arrived whole.
int measure(std::string_view kind) {
    const std::vector<std::string> arguments = {GL_FLOOD_BINARY, std::to_string(stream_mebibytes)};
    const auto start = std::chrono::steady_clock::now();
    int exit_code = -1;
    bool whole = false;
    if (kind == "runner") {
        harness::Command request;
        request.program = arguments[0];
        request.arguments = arguments;
        request.output_limit = stream_bytes;  // the bound raised to keep every byte
        auto result = harness::run_command(request);
        if (result) {
            exit_code = result->status.exited() ? result->status.code() : -1;
            whole = is_flood(result->stdout_bytes) && is_flood(result->stderr_bytes);
        }
    } else {
        auto result = golden_live::bench::run_on_bare_pipes(arguments);
        if (result) {
            exit_code = result->exit_code;
            whole = is_flood(result->stdout_bytes) && is_flood(result->stderr_bytes);
        }
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%.6f %llu\n", seconds.count(),
                static_cast<unsigned long long>(golden_live::bench::peak_resident_bytes()));
    return exit_code == 0 && whole ? 0 : 1;
}

using Measurement = golden_live::bench::ChildMeasurement;

// One measurement in a child process of its own; nothing when it failed.
std::optional<Measurement> measure_in_child(const std::string& what) {
    return golden_live::bench::measure_in_child(this_program, what);
}

std::vector<Measurement> runner_measurements;
std::vector<Measurement> bare_measurements;

// Each iteration measures the runner and then the bare pair, so that both meet the same load on
// a shared machine. The iteration time is the runner's.
void child_runner_then_bare_pipe_pair(benchmark::State& state) {
    for (auto _ : state) {
        auto runner = measure_in_child("runner");
        auto bare = measure_in_child("bare");
        if (!runner || !bare) {
            state.SkipWithError("a measurement did not drain both streams whole");
            break;
        }
        state.SetIterationTime(runner->seconds);
        runner_measurements.push_back(*runner);
        bare_measurements.push_back(*bare);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kept_bytes));
}

BENCHMARK(child_runner_then_bare_pipe_pair)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

double median_seconds(std::vector<Measurement> measurements) {
    std::sort(measurements.begin(), measurements.end(),
              [](const Measurement& a, const Measurement& b) { return a.seconds < b.seconds; });
    return measurements[measurements.size() / 2].seconds;
}

double best_seconds(const std::vector<Measurement>& measurements) {
    double best = measurements.front().seconds;
    for (const Measurement& measurement : measurements) best = std::min(best, measurement.seconds);
    return best;
}

std::uint64_t highest_peak(const std::vector<Measurement>& measurements) {
    std::uint64_t peak = 0;
    for (const Measurement& measurement : measurements) peak = std::max(peak, measurement.peak);
    return peak;
}

double mebibytes_per_second(double seconds) { return static_cast<double>(kept_bytes) / seconds / (1 << 20); }
double mebibytes(std::uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (runner_measurements.empty()) return;
        const double runner_median = mebibytes_per_second(median_seconds(runner_measurements));
        const double bare_median = mebibytes_per_second(median_seconds(bare_measurements));
        const double runner_best = mebibytes_per_second(best_seconds(runner_measurements));
        const double bare_best = mebibytes_per_second(best_seconds(bare_measurements));
        const std::uint64_t runner_peak = highest_peak(runner_measurements);
        std::printf("\nchild runner: %.0f MiB/s drained (median), %.0f MiB/s (best), peak %.1f MiB\n", runner_median,
                    runner_best, mebibytes(runner_peak));
        std::printf("bare pipe pair: %.0f MiB/s drained (median), %.0f MiB/s (best), peak %.1f MiB\n", bare_median,
                    bare_best, mebibytes(highest_peak(bare_measurements)));
        std::printf(
            "drain ratio %.3f by medians, %.3f by bests (target >= 0.80); "
            "runner peak / bytes kept %.3f (target <= 1.10)\n",
            runner_median / bare_median, runner_best / bare_best,
            static_cast<double>(runner_peak) / static_cast<double>(kept_bytes));
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--measure") return measure(argv[2]);
    this_program = std::filesystem::absolute(argv[0]);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
