// The cost of the suite around the tool: the built golden_live, run with default options against
// the build's tool, beside `xargs -P2` running the same 14 tool invocations bare (same arguments,
// working directories and seeded homes; the homes are made and removed outside the timed part).
// The suite's time includes making and removing its sandbox homes. Prints milliseconds per run
// and the ratio.
//
// xargs cannot give each command an environment of its own, so every invocation under xargs goes
// through `env -C` (one extra exec each). A third run starts the same 14 invocations directly,
// two at a time, without that exec: the stricter comparison, printed beside the judged one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/suite/bare_process.h"
#include "bench/suite/live_invocations.h"
#include "harness/checks.h"
#include "harness/platform/system.h"
#include "harness/process.h"
#include "harness/file_io.h"
#include "harness/temp_directory.h"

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

int main(int argc, char** argv) {
    for (const char* name : {"KRO_BINARY", "GOLDEN_TEST_THREADS", "GOLDEN_TEST_NOCAPTURE"}) {
        if (harness::platform::environment_variable(name)) {
            std::fprintf(stderr, "note: %s is set; the suite does not run with default settings\n", name);
        }
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
