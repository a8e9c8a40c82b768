// The cost of the child runner around one small child: the build's tool asked for its help
// (standard output, exit 0) and given an unknown command (standard error, a failing exit), in turn,
// run many times through harness::run_command (two reader threads beside the caller) and through a
// bare loop on the calling thread alone: posix_spawn and one poll(2) over the two output pipes,
// then waitpid; and the same loop with a pidfd in the poll set, where the system has pidfds. Every
// run captures both streams whole and must give the same bytes and exit status as every other.
// Each round runs a batch of each way, the first way rotating, so that load on a shared machine
// hits all of them; prints the per-run medians over the rounds and the ratio runner / bare, and
// beside them the processor time of this process per run (the runner's or the loop's own work,
// the child's left out), which the child's start-up does not drown.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/suite/bare_process.h"
#include "harness/process.h"

namespace {

using golden_live::bench::BareResult;
using golden_live::bench::ExitWatch;

constexpr int rounds = 15;
constexpr int runs_per_batch = 40;  // alternately the help and the unknown command

const std::vector<std::vector<std::string>> children = {
    {GL_KRO_BINARY, "--help"},
    {GL_KRO_BINARY, "no-such-command"},
};

enum Way { runner_way, poll_way, pidfd_way, way_count };
constexpr std::array<const char*, way_count> way_names = {"child runner", "bare poll loop",
                                                          "bare poll loop with pidfd"};

struct Captured {
    int exit_code = -1;
    harness::Bytes stdout_bytes;
    harness::Bytes stderr_bytes;
    friend bool operator==(const Captured&, const Captured&) = default;
};

std::optional<Captured> run_once(Way way, const std::vector<std::string>& arguments) {
    if (way == runner_way) {
        harness::Command request;
        request.program = arguments[0];
        request.arguments = arguments;
        auto result = harness::run_command(request);
        if (!result || !result->status.exited()) return std::nullopt;
        return Captured{result->status.code(), std::move(result->stdout_bytes), std::move(result->stderr_bytes)};
    }
    auto result =
        golden_live::bench::run_with_one_poll(arguments, way == pidfd_way ? ExitWatch::Pidfd : ExitWatch::AfterPipes);
    if (!result) return std::nullopt;
    return Captured{result->exit_code, std::move(result->stdout_bytes), std::move(result->stderr_bytes)};
}

// What each child gave the runner the first time; every later run of any way must match it.
std::vector<Captured> expected;
std::array<std::vector<double>, way_count> seconds_per_run;
std::array<std::vector<double>, way_count> own_cpu_per_run;
bool with_pidfd = false;

struct PerRun {
    double seconds = 0;
    double own_cpu_seconds = 0;
};

// A batch of one way, per run; nothing when a run failed or captured something else.
std::optional<PerRun> run_batch(Way way, std::string& failure) {
    const double cpu_before = golden_live::bench::own_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    for (int run = 0; run < runs_per_batch; ++run) {
        const std::size_t which = static_cast<std::size_t>(run) % children.size();
        const auto captured = run_once(way, children[which]);
        if (!captured || *captured != expected[which]) {
            failure = std::string(way_names[way]) +
                      (captured ? " captured other bytes or another exit status for " : " could not run ") +
                      children[which][1];
            return std::nullopt;
        }
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    const double cpu = golden_live::bench::own_cpu_seconds() - cpu_before;
    return PerRun{seconds.count() / runs_per_batch, cpu / runs_per_batch};
}

// The reference runs: the help on standard output with success, the error on standard error
// with a failure.
bool capture_expected(std::string& failure) {
    expected.clear();
    for (const auto& arguments : children) {
        auto captured = run_once(runner_way, arguments);
        if (!captured) {
            failure = "the child runner could not run the tool";
            return false;
        }
        expected.push_back(std::move(*captured));
    }
    if (expected[0].exit_code != 0 || expected[0].stdout_bytes.empty() || expected[1].exit_code == 0 ||
        expected[1].stderr_bytes.empty()) {
        failure = "the tool's help or its unknown-command error is not what this benchmark runs";
        return false;
    }
    return true;
}

// Each iteration is one round: a batch of every way, the first one rotating. The iteration time
// is the runner's per run.
void runner_then_bare_loops(benchmark::State& state) {
    std::string failure;
    with_pidfd = golden_live::bench::pidfds_supported();
    if (!capture_expected(failure)) {
        state.SkipWithError(failure.c_str());
        return;
    }
    const int ways = with_pidfd ? 3 : 2;
    int round = 0;
    for (auto _ : state) {
        std::array<PerRun, way_count> times{};
        for (int step = 0; step < ways; ++step) {
            const Way way = static_cast<Way>((round + step) % ways);
            const auto time = run_batch(way, failure);
            if (!time) break;
            times[way] = *time;
        }
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        for (int way = 0; way < ways; ++way) {
            seconds_per_run[static_cast<std::size_t>(way)].push_back(times[static_cast<std::size_t>(way)].seconds);
            own_cpu_per_run[static_cast<std::size_t>(way)].push_back(
                times[static_cast<std::size_t>(way)].own_cpu_seconds);
        }
        state.SetIterationTime(times[runner_way].seconds);
        ++round;
    }
}

BENCHMARK(runner_then_bare_loops)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(rounds);

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (seconds_per_run[runner_way].empty()) return;
        const double runner = median(seconds_per_run[runner_way]) * 1e6;
        const double bare = median(seconds_per_run[poll_way]) * 1e6;
        const double runner_cpu = median(own_cpu_per_run[runner_way]) * 1e6;
        const double bare_cpu = median(own_cpu_per_run[poll_way]) * 1e6;
        std::printf(
            "\nper run (median of %zu rounds of %d): child runner %.1f us; bare poll loop %.1f us; "
            "ratio %.3f\n",
            seconds_per_run[runner_way].size(), runs_per_batch, runner, bare, runner / bare);
        std::printf("own processor time per run: child runner %.1f us; bare poll loop %.1f us; ratio %.3f\n",
                    runner_cpu, bare_cpu, runner_cpu / bare_cpu);
        if (!with_pidfd) {
            std::printf("bare poll loop with pidfd: not measured, this system gives no pidfds\n");
            return;
        }
        const double pidfd = median(seconds_per_run[pidfd_way]) * 1e6;
        const double pidfd_cpu = median(own_cpu_per_run[pidfd_way]) * 1e6;
        std::printf(
            "bare poll loop with pidfd %.1f us (own processor time %.1f us); ratio runner / pidfd loop "
            "%.3f, pidfd loop / poll loop %.3f\n",
            pidfd, pidfd_cpu, runner / pidfd, pidfd / bare);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
