// The cost of the suite around the tool, in two forms.
//
// By default, at equal parallelism: the built golden_live with `--test-threads N` beside the same
// 14 tool invocations started directly, N at a time (same arguments, working directories and
// seeded homes; the floor's homes are made and removed outside its timed part, the suite's are
// its own work), for N = 1, 2 and 4. The whole process is pinned to the first 4 processors it may
// use, as `taskset -c 0-3` pins it, and the two sides alternate, pair by pair, so that a change of
// the machine's load falls on both. Prints, per N, the medians of wall time and of the processor
// time of each side (the suite's includes its tools'), the ratio of the wall medians and the
// median of the pairs' ratios, and the load before and after. Options: --pairs=P (default 30),
// --cpus=C (default 4), --threads=1,2,4, --suite=PATH (another golden_live; both sides run this
// build's tool).
//
// With any --benchmark... option: the Google Benchmark runs below, the default run of the suite
// beside `xargs -P2` running the 14 invocations bare. xargs cannot give each command an
// environment of its own, so every invocation under xargs goes through `env -C` (one extra exec
// each); a third run starts the same 14 invocations directly, two at a time, without that exec.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/suite/bare_process.h"
#include "bench/suite/live_invocations.h"
#include "harness/checks.h"
#include "harness/file_io.h"
#include "harness/process.h"
#include "harness/temp_directory.h"
#include "platform/system.h"
#include "tests/golden_live/live_command.h"

namespace {

using harness::Command;
using harness::run_command;

// Processor time of the children per run, in milliseconds: the work done, whatever else the
// machine is busy with. Only the home seeding of this process lies outside it.
void count_children_cpu(benchmark::State& state, double cpu_before) {
    const double spent = golden_live::bench::waited_children_cpu_seconds() - cpu_before;
    state.counters["child_cpu_ms"] =
        spent * 1000.0 / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// The suite's invocations with their homes made, or none after marking the benchmark skipped.
std::optional<std::vector<golden_live::bench::PreparedInvocation>> prepare_or_skip(benchmark::State& state) {
    try {
        return golden_live::bench::prepare_suite_invocations();
    } catch (const harness::CaseFailure& failure) {
        state.SkipWithError(failure.what());
        return std::nullopt;
    }
}

void suite_default_run(benchmark::State& state) {
    harness::Command request;
    request.program = GL_SUITE_BINARY;
    request.arguments = {GL_SUITE_BINARY};
    const double cpu_before = golden_live::bench::waited_children_cpu_seconds();
    for (auto _ : state) {
        auto result = harness::run_command(request);
        if (!result || result->status != harness::ExitStatus::exited(0)) {
            state.SkipWithError("golden_live did not pass against the build's tool");
            break;
        }
    }
    count_children_cpu(state, cpu_before);
}

void xargs_bare_invocations(benchmark::State& state) {
    harness::TempDirectoryResult scratch = harness::create_private_temp_directory("suite_run_bench.");
    if (scratch.error) {
        state.SkipWithError("cannot make a scratch directory");
        return;
    }
    const std::filesystem::path list = scratch.path / "invocations";
    harness::Command request;
    request.program = "/usr/bin/xargs";
    request.arguments = {"xargs", "-P2", "-L1", "-a", list.string(), "env"};
    const double cpu_before = golden_live::bench::waited_children_cpu_seconds();
    for (auto _ : state) {
        state.PauseTiming();
        auto prepared = prepare_or_skip(state);
        if (!prepared) break;
        auto& invocations = *prepared;
        std::string lines;
        for (const auto& invocation : invocations) {
            lines += golden_live::bench::xargs_env_line(invocation.command.request());
        }
        if (harness::write_file(list, lines)) {
            state.SkipWithError("cannot write the invocation list");
            break;
        }
        state.ResumeTiming();

        auto result = harness::run_command(request);

        state.PauseTiming();
        // 123: some tool exited with 1 to 125, as several cases expect.
        if (!result ||
            (result->status != harness::ExitStatus::exited(0) && result->status != harness::ExitStatus::exited(123))) {
            state.SkipWithError("xargs could not run the invocations");
        }
        invocations.clear();  // removes the homes
        state.ResumeTiming();
    }
    count_children_cpu(state, cpu_before);
    harness::remove_tree(scratch.path);
}

// The same invocations started directly, two at a time, their streams on the null device.
void direct_bare_invocations(benchmark::State& state) {
    const double cpu_before = golden_live::bench::waited_children_cpu_seconds();
    for (auto _ : state) {
        state.PauseTiming();
        auto prepared = prepare_or_skip(state);
        if (!prepared) break;
        auto& invocations = *prepared;
        std::vector<harness::Command> children;
        for (const auto& invocation : invocations) children.push_back(invocation.command.request());
        state.ResumeTiming();

        const std::error_code error = golden_live::bench::run_bare(children, 2);

        state.PauseTiming();
        if (error) state.SkipWithError("the invocations could not be run");
        invocations.clear();
        state.ResumeTiming();
    }
    count_children_cpu(state, cpu_before);
}

BENCHMARK(suite_default_run)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(xargs_bare_invocations)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(direct_bare_invocations)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const double millis = run.GetAdjustedRealTime();
            const auto counter = run.counters.find("child_cpu_ms");
            const double cpu = counter == run.counters.end() ? 0.0 : counter->second.value;
            const std::string name = run.benchmark_name();
            if (name.starts_with("suite")) suite_ = {millis, cpu};
            if (name.starts_with("xargs")) xargs_ = {millis, cpu};
            if (name.starts_with("direct")) direct_ = {millis, cpu};
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf(
            "\ngolden_live default run: %.2f ms; xargs -P2 env -C ... kro (14 bare invocations): "
            "%.2f ms; ratio %.3f (target <= 1.15)\n",
            suite_.wall, xargs_.wall, suite_.wall / xargs_.wall);
        std::printf(
            "without the env exec, the 14 invocations started directly, 2 at a time: %.2f ms; "
            "ratio %.3f\n",
            direct_.wall, suite_.wall / direct_.wall);
        std::printf(
            "processor time of the children per run: golden_live %.1f ms, xargs %.1f ms (ratio %.3f), "
            "direct %.1f ms (ratio %.3f)\n",
            suite_.cpu, xargs_.cpu, suite_.cpu / xargs_.cpu, direct_.cpu, suite_.cpu / direct_.cpu);
    }

private:
    struct Times {
        double wall = 0;
        double cpu = 0;
    };
    Times suite_;
    Times xargs_;
    Times direct_;
};

}  // namespace

namespace {

struct PairedOptions {
    int pairs = 30;
    std::size_t cpus = 4;
    std::vector<std::size_t> threads = {1, 2, 4};
    std::string suite = GL_SUITE_BINARY;
};

std::optional<PairedOptions> paired_options(int argc, char** argv) {
    PairedOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const auto value = [&](std::string_view name) -> std::optional<std::string> {
            if (!argument.starts_with(name)) return std::nullopt;
            return std::string(argument.substr(name.size()));
        };
        if (auto pairs = value("--pairs=")) {
            options.pairs = std::max(1, std::atoi(pairs->c_str()));
        } else if (auto cpus = value("--cpus=")) {
            options.cpus = static_cast<std::size_t>(std::max(1, std::atoi(cpus->c_str())));
        } else if (auto suite = value("--suite=")) {
            options.suite = *suite;
        } else if (auto threads = value("--threads=")) {
            options.threads.clear();
            for (std::size_t at = 0; at < threads->size();) {
                const std::size_t comma = std::min(threads->find(',', at), threads->size());
                options.threads.push_back(
                    static_cast<std::size_t>(std::max(1, std::atoi(threads->substr(at, comma - at).c_str()))));
                at = comma + 1;
            }
        } else {
            std::fprintf(stderr, "suite_run_bench: unknown option %s\n", argv[i]);
            return std::nullopt;
        }
    }
    return options;
}

struct Sample {
    double wall_ms = 0;
    double cpu_ms = 0;
};

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

using BenchClock = std::chrono::steady_clock;

double since_ms(BenchClock::time_point start) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

// One run of the whole suite with `threads` workers; none when it did not pass.
std::optional<Sample> suite_sample(const PairedOptions& options, std::size_t threads, const std::string& tool) {
    harness::Command request;
    request.program = options.suite;
    request.arguments = {options.suite, "--test-threads", std::to_string(threads)};
    request.environment = {{"KRO_BINARY", tool}};
    const double cpu_before = golden_live::bench::waited_children_cpu_seconds();
    const auto start = BenchClock::now();
    auto result = harness::run_command(request);
    Sample sample{since_ms(start), (golden_live::bench::waited_children_cpu_seconds() - cpu_before) * 1000.0};
    if (!result || result->status != harness::ExitStatus::exited(0)) return std::nullopt;
    return sample;
}

// The 14 invocations started directly, `threads` at a time; none when they could not be run.
std::optional<Sample> floor_sample(std::size_t threads) {
    auto invocations = golden_live::bench::prepare_suite_invocations();
    std::vector<harness::Command> children;
    for (const auto& invocation : invocations) children.push_back(invocation.command.request());
    const double cpu_before = golden_live::bench::waited_children_cpu_seconds();
    const auto start = BenchClock::now();
    const std::error_code error = golden_live::bench::run_bare(children, threads);
    Sample sample{since_ms(start), (golden_live::bench::waited_children_cpu_seconds() - cpu_before) * 1000.0};
    invocations.clear();  // removes the homes, outside the timed part
    if (error) return std::nullopt;
    return sample;
}

int run_paired(const PairedOptions& options) {
    const std::vector<int> cpus = golden_live::bench::pin_to_first_processors(options.cpus);
    std::string pinned;
    for (const int cpu : cpus) pinned += (pinned.empty() ? "" : ",") + std::to_string(cpu);
    std::printf("pinned to processors %s; load before: %s\n", pinned.empty() ? "(not pinned)" : pinned.c_str(),
                golden_live::bench::load_averages().c_str());
    std::printf("suite: %s\n", options.suite.c_str());
    const std::string tool = golden_live::locate_tool();
    try {
        for (const std::size_t threads : options.threads) {
            std::vector<double> suite_wall, suite_cpu, floor_wall, floor_cpu, ratios;
            // One of each first, for the file system's caches.
            if (!suite_sample(options, threads, tool) || !floor_sample(threads)) {
                std::fprintf(stderr, "suite_run_bench: golden_live did not pass, or the tool could not be run\n");
                return 1;
            }
            for (int pair = 0; pair < options.pairs; ++pair) {
                std::optional<Sample> suite;
                std::optional<Sample> floor;
                if (pair % 2 == 0) {
                    suite = suite_sample(options, threads, tool);
                    floor = floor_sample(threads);
                } else {
                    floor = floor_sample(threads);
                    suite = suite_sample(options, threads, tool);
                }
                if (!suite || !floor) {
                    std::fprintf(stderr, "suite_run_bench: a run failed\n");
                    return 1;
                }
                suite_wall.push_back(suite->wall_ms);
                suite_cpu.push_back(suite->cpu_ms);
                floor_wall.push_back(floor->wall_ms);
                floor_cpu.push_back(floor->cpu_ms);
                ratios.push_back(suite->wall_ms / floor->wall_ms);
            }
            const double suite_ms = median(suite_wall);
            const double floor_ms = median(floor_wall);
            std::printf(
                "N=%zu (%d pairs): golden_live %.2f ms wall, %.2f ms processor; direct floor %.2f ms wall, %.2f ms "
                "processor; ratio of medians %.3f, median pair ratio %.3f; golden_live's own processor time %.2f "
                "ms\n",
                threads, options.pairs, suite_ms, median(suite_cpu), floor_ms, median(floor_cpu), suite_ms / floor_ms,
                median(ratios), median(suite_cpu) - median(floor_cpu));
            std::fflush(stdout);
        }
    } catch (const harness::CaseFailure& failure) {
        std::fprintf(stderr, "suite_run_bench: %s\n", failure.what());
        return 1;
    }
    std::printf("load after: %s\n", golden_live::bench::load_averages().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (const char* name : {"KRO_BINARY", "GOLDEN_TEST_THREADS", "GOLDEN_TEST_NOCAPTURE"}) {
        if (harness::platform::environment_variable(name)) {
            std::fprintf(stderr, "note: %s is set; the suite does not run with default settings\n", name);
        }
    }
    bool google_benchmark = false;
    for (int i = 1; i < argc; ++i)
        google_benchmark = google_benchmark || std::string_view(argv[i]).starts_with("--benchmark");
    if (!google_benchmark) {
        const auto options = paired_options(argc, argv);
        return options ? run_paired(*options) : 2;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
