// A `>~` line against one long printed line: `>~ (a*)*b`, which a backtracking engine takes
// exponential time for, against lines of 1 to 64 MiB of `a` that it does not match; the check and
// the diff of the mismatch. Prints the time per MiB of the 64 MiB line over that of the 1 MiB
// line: about 1 when the time is linear in the line's length.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "golden_cli/text_regex.h"
#include "golden_cli/transcript.h"
#include "golden_cli/transcript_diff.h"
#include "golden_cli/transcript_match.h"

namespace {

using namespace golden_cli;

const TranscriptCommand& pathological_command() {
    static const Transcript transcript = parse_transcript("$ kro\n>~ (a*)*b\n").value();
    return transcript.commands.front();
}

const CommandOutcome& long_line(std::size_t mebibytes) {
    static std::map<std::size_t, CommandOutcome> outcomes;
    auto& outcome = outcomes[mebibytes];
    if (outcome.standard_output.empty()) outcome.standard_output = std::string(mebibytes << 20, 'a') + "\n";
    return outcome;
}

void check_long_line(benchmark::State& state) {
    const CommandOutcome& outcome = long_line(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        if (command_matches(pathological_command(), outcome, {})) state.SkipWithError("the line matched");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * outcome.standard_output.size()));
}

void diff_long_line(benchmark::State& state) {
    const CommandOutcome& outcome = long_line(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(command_diff(pathological_command(), outcome, {}));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * outcome.standard_output.size()));
}

BENCHMARK(check_long_line)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(diff_long_line)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's time per MiB, to print the ratio after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            const std::size_t slash = name.find('/');
            const double mebibytes = std::stod(name.substr(slash + 1));
            per_mebibyte_[name.substr(0, slash)][mebibytes] = run.GetAdjustedRealTime() / mebibytes;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_ratios() const {
        for (const auto& [name, times] : per_mebibyte_) {
            if (times.count(1) == 0 || times.count(64) == 0) continue;
            std::printf("%s: time per MiB at 64 MiB / at 1 MiB = %.2f (1 is linear)\n", name.c_str(),
                        times.at(64) / times.at(1));
        }
    }

private:
    std::map<std::string, std::map<double, double>> per_mebibyte_;
};

}  // namespace

int main(int argc, char** argv) {
    if (!TextRegex::available()) {
        std::printf("this build has no regular-expression engine\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    return 0;
}
