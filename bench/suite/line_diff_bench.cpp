// The line diff that GOLDEN_LIVE_DIFF adds to a standard-output mismatch: its time and the peak of
// the heap memory it takes on top of its two inputs, for two 64 MiB outputs that differ on every
// line (short lines, and one-byte lines), for two that differ in one line in the middle, for one
// 64 MiB line with a different last byte, and for the largest difference that still gets a real
// diff. Prints both figures per pair, the memory also as a multiple of the two inputs' size.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "harness/line_diff.h"

// Every allocation of the process is counted, so that the peak of one diff can be read.
namespace {

std::atomic<std::size_t> heap_in_use{0};
std::atomic<std::size_t> heap_peak{0};

// A header in front of each block records its size; 16 bytes keep the block's alignment.
constexpr std::size_t header = 16;

void* counted_allocation(std::size_t size) {
    void* block = std::malloc(size + header);
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const std::size_t now = heap_in_use.fetch_add(size) + size;
    std::size_t peak = heap_peak.load();
    while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(block) + header;
}

void counted_release(void* pointer) noexcept {
    if (pointer == nullptr) return;
    void* block = static_cast<char*>(pointer) - header;
    heap_in_use.fetch_sub(*static_cast<std::size_t*>(block));
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
void operator delete(void* pointer) noexcept { counted_release(pointer); }
void operator delete[](void* pointer) noexcept { counted_release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { counted_release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { counted_release(pointer); }

namespace {

constexpr std::size_t output_size = std::size_t{64} << 20;

struct Pair {
    std::string golden;
    std::string actual;
};

// `size` bytes of lines of `line_length` bytes (line break included), all of `fill`.
std::string lines_of(char fill, std::size_t size, std::size_t line_length) {
    std::string text(size, fill);
    for (std::size_t i = line_length - 1; i < size; i += line_length) text[i] = '\n';
    return text;
}

const Pair& pair_named(const std::string& name) {
    static std::map<std::string, Pair> pairs;
    auto found = pairs.find(name);
    if (found != pairs.end()) return found->second;
    Pair pair;
    if (name == "all_different_64_byte_lines") {
        pair = {lines_of('g', output_size, 64), lines_of('a', output_size, 64)};
    } else if (name == "all_different_1_byte_lines") {
        pair = {lines_of('g', output_size, 2), lines_of('a', output_size, 2)};
    } else if (name == "one_line_in_the_middle") {
        pair.golden = lines_of('x', output_size, 64);
        pair.actual = pair.golden;
        pair.actual[output_size / 2 + 10] = 'y';
    } else if (name == "one_64_mib_line") {
        pair.golden = std::string(output_size, 'x');
        pair.actual = pair.golden;
        pair.actual.back() = 'y';
    } else {  // the largest all-different block that stays within the diff's work budget
        pair = {lines_of('g', 706 * 64, 64), lines_of('a', 706 * 64, 64)};
        for (std::size_t line = 0; line < 706; ++line) {
            const std::string number = std::to_string(line);
            pair.golden.replace(line * 64, number.size(), number);
            pair.actual.replace(line * 64, number.size(), number);
        }
    }
    return pairs.emplace(name, std::move(pair)).first->second;
}

struct Figures {
    double milliseconds = 0;
    double peak_mib = 0;
    double input_mib = 0;
    std::size_t diff_bytes = 0;
};
std::map<std::string, Figures> figures;

void line_diff_of(benchmark::State& state, const std::string& name) {
    const Pair& pair = pair_named(name);
    std::size_t peak = 0;
    std::size_t diff_bytes = 0;
    for (auto _ : state) {
        const std::size_t base = heap_in_use.load();
        heap_peak.store(base);
        std::string diff = harness::line_diff(pair.golden, pair.actual, "tests/golden/live/big.stdout");
        peak = std::max(peak, heap_peak.load() - base);
        diff_bytes = diff.size();
        benchmark::DoNotOptimize(diff.data());
    }
    Figures& entry = figures[name];
    entry.peak_mib = static_cast<double>(peak) / (1 << 20);
    entry.input_mib = static_cast<double>(pair.golden.size() + pair.actual.size()) / (1 << 20);
    entry.diff_bytes = diff_bytes;
}

class FiguresReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.benchmark_name().substr(run.benchmark_name().find('/') + 1);
            figures[name.substr(0, name.find('/'))].milliseconds = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nline diff, time and peak heap on top of the inputs:\n");
        for (const auto& [name, entry] : figures) {
            std::printf("  %-30s %9.1f ms  %9.3f MiB peak (%.3f x the %.3f MiB of input)  %zu bytes of diff\n",
                        name.c_str(), entry.milliseconds, entry.peak_mib, entry.peak_mib / entry.input_mib,
                        entry.input_mib, entry.diff_bytes);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (const char* name : {"all_different_64_byte_lines", "all_different_1_byte_lines", "one_line_in_the_middle",
                             "one_64_mib_line", "largest_real_diff"}) {
        benchmark::RegisterBenchmark(("line_diff/" + std::string(name)).c_str(),
                                     [name = std::string(name)](benchmark::State& state) { line_diff_of(state, name); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(1.0);
    }
    benchmark::Initialize(&argc, argv);
    FiguresReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
