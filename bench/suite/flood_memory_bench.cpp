// Peak memory of the built suite when every case's tool floods both output streams far past the
// output bound: the whole suite with GOLDEN_LIVE_MAX_OUTPUT=16 MiB against a tool that writes
// 64 MiB to each stream, with 1, 2 and 4 workers. Each run's peak resident memory (that of the
// suite, the largest process it waits for) is set against the bound times the workers; each run
// is measured in a child process of its own so that the peaks do not mix. Prints the peaks and
// their ratio to bound x workers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "bench/suite/bare_process.h"
#include "bench/suite/child_measurement.h"
#include "harness/process.h"

namespace {

constexpr std::size_t bound = std::size_t{16} << 20;
constexpr const char* flood_mebibytes = "64";

std::filesystem::path this_program;

// One suite run, in its own process: prints "<seconds> <peak bytes>" and exits 0 when the suite
// ended with 101 and every case failed on the bound.
int measure(std::string_view workers) {
    harness::Command request;
    request.program = GL_SUITE_BINARY;
    request.arguments = {GL_SUITE_BINARY, "-q", "--test-threads", std::string(workers)};
    request.environment = {{"KRO_BINARY", GL_FLOOD_BINARY},
                           {"STREAM_FLOOD_MEBIBYTES", flood_mebibytes},
                           {"GOLDEN_LIVE_MAX_OUTPUT", std::to_string(bound)}};
    const auto start = std::chrono::steady_clock::now();
    auto result = harness::run_command(request);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (!result) return 1;
    const std::string report(harness::as_chars(result->stdout_bytes));
    std::size_t bound_failures = 0;
    for (std::size_t at = report.find("passed the bound"); at != std::string::npos;
         at = report.find("passed the bound", at + 1)) {
        ++bound_failures;
    }
    std::printf("%.6f %llu\n", seconds.count(),
                static_cast<unsigned long long>(golden_live::bench::waited_children_peak_resident_bytes()));
    return result->status == harness::ExitStatus::exited(101) && bound_failures == 14 ? 0 : 1;
}

using Measurement = golden_live::bench::ChildMeasurement;

// One measurement in a child process of its own; nothing when it failed.
std::optional<Measurement> measure_in_child(const std::string& what) {
    return golden_live::bench::measure_in_child(this_program, what);
}

std::map<int, std::uint64_t> highest_peaks;  // by worker count

void suite_flooded_past_the_bound(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto measurement = measure_in_child(std::to_string(workers));
        if (!measurement) {
            state.SkipWithError("the suite did not fail every case on the bound");
            break;
        }
        state.SetIterationTime(measurement->seconds);
        highest_peaks[workers] = std::max(highest_peaks[workers], measurement->peak);
    }
}

BENCHMARK(suite_flooded_past_the_bound)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

double mebibytes(std::uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nbound %.0f MiB per stream, each tool writing %s MiB to each stream\n", mebibytes(bound),
                    flood_mebibytes);
        for (const auto& [workers, peak] : highest_peaks) {
            std::printf("%d worker(s): peak %.1f MiB, peak / (bound x workers) %.2f (target <= 3.00)\n", workers,
                        mebibytes(peak), static_cast<double>(peak) / static_cast<double>(bound * workers));
        }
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
