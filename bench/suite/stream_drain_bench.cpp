// Draining a tool that writes 256 MiB to standard output and 256 MiB to standard error at the
// same time: the suite's child runner beside two plain reader threads on a bare pipe pair. Each
// measurement runs in a child process of its own (this program with `--measure runner|bare`), so
// that each has its own peak resident memory. Prints the drain rates, their ratio, and the
// runner's peak memory against the bytes it keeps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

#include "bench/suite/bare_process.h"
#include "tests/golden_live/child_process.h"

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
        golden_live::ChildSpec spec;
        spec.program = arguments[0];
        spec.arguments = arguments;
        auto result = golden_live::run_child(spec);
        if (result) {
            exit_code = result->exit_code;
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

struct Totals {
    double seconds = 0;
    std::uint64_t peak = 0;
    std::size_t runs = 0;
};
Totals runner_totals;
Totals bare_totals;

void drain(benchmark::State& state, const char* kind, Totals& totals) {
    golden_live::ChildSpec spec;
    spec.program = this_program;
    spec.arguments = {this_program.string(), "--measure", kind};
    for (auto _ : state) {
        auto result = golden_live::run_child(spec);
        double seconds = 0;
        std::uint64_t peak = 0;
        std::istringstream line(std::string(harness::as_chars(result ? result->stdout_bytes : harness::Bytes{})));
        if (!result || result->exit_code != 0 || !(line >> seconds >> peak)) {
            state.SkipWithError("the measurement did not drain both streams whole");
            break;
        }
        state.SetIterationTime(seconds);
        totals.seconds += seconds;
        totals.peak = std::max(totals.peak, peak);
        ++totals.runs;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kept_bytes));
    state.counters["peak_MiB"] = static_cast<double>(totals.peak) / (1 << 20);
}

void child_runner(benchmark::State& state) { drain(state, "runner", runner_totals); }
void bare_pipe_pair(benchmark::State& state) { drain(state, "bare", bare_totals); }

BENCHMARK(child_runner)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(bare_pipe_pair)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto rate = [](const Totals& totals) {
            return totals.runs == 0 ? 0.0
                                    : static_cast<double>(kept_bytes) * static_cast<double>(totals.runs) /
                                          totals.seconds / (1 << 20);
        };
        const double runner = rate(runner_totals);
        const double bare = rate(bare_totals);
        std::printf("\nchild runner: %.0f MiB/s drained, peak %.1f MiB; bare pipe pair: %.0f MiB/s, "
                    "peak %.1f MiB\n",
                    runner, static_cast<double>(runner_totals.peak) / (1 << 20), bare,
                    static_cast<double>(bare_totals.peak) / (1 << 20));
        std::printf("drain ratio %.3f (target >= 0.80); runner peak / bytes kept %.3f (target <= 1.10)\n",
                    runner / bare,
                    static_cast<double>(runner_totals.peak) / static_cast<double>(kept_bytes));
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
