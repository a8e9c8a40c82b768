// 10,000 no-op library cases run by the harness on its case pool (<prefix>POOL=1), and with a new
// thread per case, beside 10,000 empty GoogleTest tests, at 1, 2 and 4 workers (GoogleTest runs
// its tests one after another on the main thread at every count). Each run is a process of its
// own, this program started again with `--measure <way> <workers>`, which builds its 10,000
// cases, times the run of them alone (the report written to a pipe included) and prints
// "<seconds> <processor seconds>" on standard error. The ways alternate within each round, so
// that load on a shared machine hits all of them; prints the medians over the rounds, the ratios
// pool / GoogleTest and thread per case / GoogleTest, and each way's processor time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/suite/bare_process.h"
#include "harness/harness.h"
#include "harness/process.h"
#include "harness/text.h"

namespace {

constexpr int case_count = 10'000;
constexpr int rounds = 15;
constexpr std::array<int, 3> worker_counts = {1, 2, 4};

enum Way { pool_way, thread_per_case_way, gtest_way, way_count };
constexpr std::array<const char*, way_count> way_names = {"pool", "thread-per-case", "gtest"};

harness::BodyResult no_op() { return std::nullopt; }

class Empty : public ::testing::Test {
public:
    void TestBody() override {}
};

std::vector<std::string> case_names() {
    std::vector<std::string> names;
    names.reserve(case_count);
    for (int i = 0; i < case_count; ++i) names.push_back("case_" + std::to_string(i));
    return names;
}

void print_measurement(double seconds, double cpu) { std::fprintf(stderr, "%.9f %.9f\n", seconds, cpu); }

// The child's side: builds the cases of `way` and runs them with `workers`.
int measure(Way way, int workers) {
    const std::vector<std::string> names = case_names();
    if (way == gtest_way) {
        for (const std::string& name : names) {
            // GoogleTest's factory hands over a test it then owns and deletes.
            ::testing::RegisterTest("Empty", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                    []() -> ::testing::Test* { return new Empty; });
        }
        int argc = 1;
        char program[] = "case_pool_bench";
        char* argv[] = {program, nullptr};
        ::testing::InitGoogleTest(&argc, argv);
        const double cpu_before = golden_live::bench::own_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        const int status = RUN_ALL_TESTS();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        print_measurement(took.count(), golden_live::bench::own_cpu_seconds() - cpu_before);
        return status;
    }
    std::vector<harness::TestCase> registry;
    registry.reserve(names.size());
    for (const std::string& name : names) {
        harness::TestCase test_case;
        test_case.name = name;
        test_case.body = no_op;
        registry.push_back(test_case);
    }
    harness::SuiteHooks hooks;
    hooks.case_threads = way == pool_way ? harness::CaseThreads::Pool : harness::CaseThreads::OnePerCase;
    const std::vector<std::string> arguments = {"case_pool_bench", "--test-threads", std::to_string(workers)};
    const double cpu_before = golden_live::bench::own_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    harness::run_harness(registry, arguments, hooks);  // returns only when every case passed
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    print_measurement(took.count(), golden_live::bench::own_cpu_seconds() - cpu_before);
    return 0;
}

struct Measurement {
    double seconds = 0;
    double cpu_seconds = 0;
};

std::optional<Measurement> measure_in_child(const char* program, Way way, int workers) {
    harness::Command request;
    request.program = program;
    request.arguments = {program, "--measure", way_names[way], std::to_string(workers)};
    auto result = harness::run_command(request);
    if (!result || result->status != harness::ExitStatus::exited(0)) return std::nullopt;
    std::istringstream line{std::string(harness::as_chars(result->stderr_bytes))};
    Measurement measurement;
    if (!(line >> measurement.seconds >> measurement.cpu_seconds)) return std::nullopt;
    return measurement;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--measure") == 0) {
        for (int way = 0; way < way_count; ++way) {
            if (std::strcmp(argv[2], way_names[way]) == 0) return measure(static_cast<Way>(way), std::atoi(argv[3]));
        }
        return 2;
    }
    std::printf("%d cases per run, median of %d rounds, the ways alternating\n", case_count, rounds);
    for (const int workers : worker_counts) {
        std::array<std::vector<double>, way_count> seconds;
        std::array<std::vector<double>, way_count> cpu_seconds;
        for (int round = 0; round < rounds; ++round) {
            for (int step = 0; step < way_count; ++step) {
                const Way way = static_cast<Way>((round + step) % way_count);
                const auto measured = measure_in_child(argv[0], way, workers);
                if (!measured) {
                    std::fprintf(stderr, "the %s run at %d workers failed\n", way_names[way], workers);
                    return 1;
                }
                seconds[way].push_back(measured->seconds);
                cpu_seconds[way].push_back(measured->cpu_seconds);
            }
        }
        const double gtest = median(seconds[gtest_way]);
        std::printf(
            "%d workers: pool %.1f ms (processor %.1f ms), thread per case %.1f ms (processor %.1f ms), "
            "GoogleTest %.1f ms (processor %.1f ms); pool / GoogleTest %.2f, thread per case / GoogleTest "
            "%.2f\n",
            workers, median(seconds[pool_way]) * 1e3, median(cpu_seconds[pool_way]) * 1e3,
            median(seconds[thread_per_case_way]) * 1e3, median(cpu_seconds[thread_per_case_way]) * 1e3, gtest * 1e3,
            median(cpu_seconds[gtest_way]) * 1e3, median(seconds[pool_way]) / gtest,
            median(seconds[thread_per_case_way]) / gtest);
    }
    return 0;
}
