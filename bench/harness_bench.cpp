// The harness's cost per case: a registry of 10,000 cases that do nothing, run with 2 workers,
// beside a bare loop that starts one thread per case the same way (named, 2 MiB stack, results
// over a channel, at most 2 at a time). The two alternate for five rounds, so that a drift in the
// machine's speed falls on both alike. Prints the median microseconds per case of each and the
// ratio of the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "runner/report/report_writer.h"
#include "runner/run_loop.h"
#include "unittests/support/string_sink.h"

namespace {

constexpr std::size_t case_count = 10'000;
constexpr std::size_t workers = 2;

harness::BodyResult does_nothing() { return std::nullopt; }

// Writes nothing: the base writer's operations all do nothing.
class NullReport final : public harness::ReportWriter {
public:
    explicit NullReport(harness::ConsoleOutput& output) : ReportWriter(output) {}
};

const std::vector<std::string>& case_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (std::size_t i = 0; i < case_count; ++i) result.push_back("case_" + std::to_string(100000 + i));
        return result;
    }();
    return names;
}

void harness_run(benchmark::State& state) {
    std::vector<harness::TestCase> registry;
    for (const std::string& name : case_names()) {
        registry.push_back(harness::integration_test(name, "bench", 1, does_nothing));
    }
    std::string discarded;
    harness::StringSink sink(discarded);
    harness::RunHooks hooks;
    hooks.environment = [](const std::string&) { return std::optional<std::string>(); };
    hooks.standard_output = [&]() -> harness::OutputSink& { return sink; };
    hooks.error_line = [](std::string_view) {};
    hooks.make_output = [](const harness::settings::Lookup&, bool) {
        return std::make_unique<harness::ConsoleOutput>();
    };
    hooks.make_formatter = [](harness::ReportFormat, harness::ConsoleOutput& output, const harness::ReportSettings&) {
        return std::make_unique<NullReport>(output);
    };
    harness::RunOptions options;
    options.worker_count = workers;
    for (auto _ : state) {
        if (harness::run_with_options(registry, options, hooks) != 0) state.SkipWithError("run failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * case_count));
}

// The same thread starts and hand-overs, without the harness.
void bare_threads(benchmark::State& state) {
    struct Channel {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::size_t> done;
    };
    for (auto _ : state) {
        auto channel = std::make_shared<Channel>();
        std::size_t next = 0;
        std::size_t running = 0;
        std::vector<harness::platform::NativeThread> threads(case_count);
        while (running > 0 || next < case_count) {
            while (running < workers && next < case_count) {
                const std::size_t index = next++;
                auto thread =
                    harness::platform::start_native_thread(case_names()[index], 2 * 1024 * 1024, [channel, index] {
                        benchmark::DoNotOptimize(does_nothing());
                        {
                            const std::lock_guard lock(channel->mutex);
                            channel->done.push_back(index);
                        }
                        channel->ready.notify_one();
                    });
                threads[index] = std::move(thread).value();
                ++running;
            }
            std::unique_lock lock(channel->mutex);
            channel->ready.wait(lock, [&] { return !channel->done.empty(); });
            const std::size_t finished = channel->done.front();
            channel->done.pop_front();
            lock.unlock();
            threads[finished].join();
            --running;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * case_count));
}

constexpr int rounds = 5;

void register_rounds() {
    for (int round = 0; round < rounds; ++round) {
        benchmark::RegisterBenchmark("harness_run", harness_run)->Unit(benchmark::kMillisecond)->MinTime(1.0);
        benchmark::RegisterBenchmark("bare_threads", bare_threads)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    }
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Collects the per-case times of every round so that the ratio can be printed after the table.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const double micros_per_case = run.GetAdjustedRealTime() * 1000.0 / case_count;
            (run.benchmark_name().starts_with("harness") ? harness_ : bare_).push_back(micros_per_case);
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double harness = median(harness_);
        const double bare = median(bare_);
        std::printf(
            "\nmedians of %zu rounds: harness %.2f us per case; bare thread loop %.2f us per case; "
            "ratio %.3f (target <= 1.10)\n",
            harness_.size(), harness, bare, harness / bare);
    }

private:
    std::vector<double> harness_;
    std::vector<double> bare_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    register_rounds();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
