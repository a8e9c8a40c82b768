// The cost of one case written as a transcript beside the same case written in C++ on the library,
// and what each is made of. The case is tests/cli/kro/list_all_empty.transcript: `kro live list
// --all` in a home of its own, its standard output, standard error and exit code checked whole.
//
// The whole case, three ways, in rounds of a batch of each, the first way rotating so that load on
// a shared machine hits all of them:
// - as golden_cli runs it: the file read and parsed (load_transcript), then run_transcript_case:
//   a temporary home, the placeholders, the run, the outputs normalised and checked;
// - as a C++ case on the library: a temporary home, harness::run_command, and the golden checks of
//   the exit code, standard output and standard error against three golden files;
// - the run both share, alone: a temporary home and harness::run_command.
// Prints the per-case medians over the rounds and their ratio, and the processor time of this
// process per case (the work around the child, the child's own left out) with what each way takes
// beyond the run alone: the child's start dominates the wall time, and on a loaded machine its
// noise hides a difference of this size there.
//
// Beside them, the steps alone, each repeated many times in this process: parsing the transcript's
// bytes; its placeholders (made for a home, the command's words substituted, its outputs
// normalised); the check of what the command did against the transcript; and the C++ case's golden
// check (three golden files read and compared). The last lines put the case together from them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/suite/bare_process.h"
#include "golden_cli/case_directory.h"
#include "golden_cli/placeholders.h"
#include "golden_cli/transcript.h"
#include "golden_cli/transcript_case.h"
#include "golden_cli/transcript_match.h"
#include "harness/checks.h"
#include "harness/golden.h"
#include "harness/path_text.h"
#include "harness/process.h"
#include "harness/settings.h"
#include "harness/temp_directory.h"

namespace {

constexpr int rounds = 15;
constexpr int cases_per_batch = 20;

const golden_cli::TranscriptFile transcript_file{"kro/list_all_empty", GL_TRANSCRIPT_FILE, {}};
const std::filesystem::path kro_program = GL_KRO_BINARY;
constexpr std::string_view golden_name = "list_all_empty";

// The transcript as golden_cli holds it; read once for the steps that start from it.
const golden_cli::LoadedTranscript& loaded_transcript() {
    static const golden_cli::LoadedTranscript loaded = golden_cli::load_transcript(transcript_file);
    return loaded;
}

// Its commands; none when it could not be read or parsed (the benchmarks then stop with the reason).
const golden_cli::Transcript* parsed_transcript() {
    const auto& content = loaded_transcript().content;
    return content ? &*content : nullptr;
}

// What golden_cli shares among its cases: default golden settings, the stand-in kro as the program
// under test, this process's environment.
harness::GoldenSuite& cli_suite() {
    static harness::GoldenSuite suite([] {
        harness::GoldenSetup setup;
        setup.settings_prefix = "GOLDEN_CLI_";
        return setup;
    }());
    return suite;
}
const golden_cli::RunContext& cli_context() {
    static const golden_cli::RunContext context{
        &cli_suite(), kro_program, harness::settings::process_environment(), {}, {}};
    return context;
}

// The C++ case's golden files, written from the reference run into a directory of their own that
// lives as long as the process.
harness::TempDirectory& golden_directory() {
    static harness::TempDirectory directory = harness::make_temp_directory("transcript_bench.");
    return directory;
}
harness::GoldenSuite& cpp_suite() {
    static harness::GoldenSuite suite([] {
        harness::GoldenSetup setup;
        setup.settings_prefix = "TRANSCRIPT_BENCH_";
        setup.directory = golden_directory().path();
        return setup;
    }());
    return suite;
}

// The C++ case's command, as the transcript's `$ kro live list --all` runs: the program by its
// path, in `home`, which is also its HOME.
harness::Command cpp_command(const std::filesystem::path& home) {
    harness::Command command;
    command.program = kro_program;
    command.arguments = {"kro", "live", "list", "--all"};
    command.environment = {{"HOME", harness::utf8_of(home)}};
    command.working_directory = home;
    return command;
}

// The C++ case's checks: the exit code, standard output and standard error against their golden
// files. Throws harness::CaseFailure on a mismatch, as in a case.
void check_cpp_case(const harness::CommandResult& run) {
    cpp_suite().check_exit_code(run, golden_name);
    cpp_suite().check_stdout(run, golden_name);
    const harness::RunBytes standard_error{run.stderr_bytes, harness::golden_exit_code(run.status)};
    check_eq(standard_error, cpp_suite().read_golden(std::string(golden_name) + ".stderr"));
}

// What the command did the first time, normalised as golden_cli normalises it, for the steps alone.
harness::CommandResult reference_run;
golden_cli::CommandOutcome reference_outcome;
// A home that stays for the steps alone, as the placeholders' value.
harness::TempDirectory& step_home() {
    static harness::TempDirectory directory = harness::make_temp_directory("transcript_bench_home.");
    return directory;
}

// Runs the command once, writes the golden files from it and checks that both ways pass on it.
bool prepare_once(std::string& failure) {
    if (!parsed_transcript()) {
        failure = "the transcript " + loaded_transcript().display_path + " could not be read or parsed";
        return false;
    }
    auto run = harness::run_command(cpp_command(step_home().path()));
    if (!run || !run->status.exited() || run->status.code() != 0 || run->stdout_bytes.empty() ||
        run->stderr_bytes.empty()) {
        failure = "kro live list --all did not succeed with a header and a notice, which this benchmark runs";
        return false;
    }
    reference_run = std::move(*run);
    const golden_cli::Placeholders placeholders({step_home().path(), loaded_transcript().directory, kro_program});
    reference_outcome.standard_output = placeholders.normalise(harness::as_chars(reference_run.stdout_bytes));
    reference_outcome.standard_error = placeholders.normalise(harness::as_chars(reference_run.stderr_bytes));
    reference_outcome.exit_code = harness::golden_exit_code(reference_run.status);

    const std::string name(golden_name);
    const std::pair<std::string, std::string> goldens[] = {
        {name + ".exitcode", "0\n"},
        {name + ".stdout", std::string(harness::as_chars(reference_run.stdout_bytes))},
        {name + ".stderr", std::string(harness::as_chars(reference_run.stderr_bytes))},
    };
    for (const auto& [file, bytes] : goldens) {
        if (golden_directory().write_file(file, bytes)) {
            failure = "cannot write the golden file " + file;
            return false;
        }
    }
    try {
        golden_cli::run_transcript_case(loaded_transcript(), cli_context());
        check_cpp_case(reference_run);
    } catch (const harness::CaseFailure& error) {
        failure = "the case does not pass: " + error.message();
        return false;
    }
    return true;
}

// Why the benchmarks cannot run, or empty when prepare_once succeeded; it runs once, for whichever
// benchmark comes first.
const std::string& preparation_failure() {
    static const std::string failure = [] {
        std::string text;
        try {
            prepare_once(text);
        } catch (const harness::CaseFailure& error) {  // a temporary directory that cannot be made
            text = error.message();
        }
        return text;
    }();
    return failure;
}

// Whether the benchmark may go on; when not, it is stopped with the reason.
bool prepared(benchmark::State& state) {
    if (preparation_failure().empty()) return true;
    state.SkipWithError(preparation_failure().c_str());
    return false;
}

enum Way { transcript_way, cpp_way, run_way, way_count };
constexpr std::array<const char*, way_count> way_names = {"as a transcript", "in C++", "the run alone"};

std::array<std::vector<double>, way_count> seconds_per_case;
std::array<std::vector<double>, way_count> own_cpu_per_case;

// One case of `way`; throws harness::CaseFailure when it fails.
void run_case(Way way) {
    if (way == transcript_way) {
        const golden_cli::LoadedTranscript loaded = golden_cli::load_transcript(transcript_file);
        golden_cli::run_transcript_case(loaded, cli_context());
        return;
    }
    const harness::TempDirectory home = harness::make_temp_directory("transcript_bench_case.");
    auto run = harness::expect(harness::run_command(cpp_command(home.path())), "cannot run kro");
    if (way == cpp_way) check_cpp_case(run);
}

struct PerCase {
    double seconds = 0;
    double own_cpu_seconds = 0;
};

// A batch of one way, per case; nothing when a case failed.
std::optional<PerCase> run_batch(Way way, std::string& failure) {
    const double cpu_before = golden_live::bench::own_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    try {
        for (int i = 0; i < cases_per_batch; ++i) run_case(way);
    } catch (const harness::CaseFailure& error) {
        failure = std::string("the case ") + way_names[way] + " failed: " + error.message();
        return std::nullopt;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    const double cpu = golden_live::bench::own_cpu_seconds() - cpu_before;
    return PerCase{seconds.count() / cases_per_batch, cpu / cases_per_batch};
}

// Each iteration is one round: a batch of every way, the first one rotating. The iteration time
// is the transcript's per case.
void whole_case(benchmark::State& state) {
    if (!prepared(state)) return;
    std::string failure;
    int round = 0;
    for (auto _ : state) {
        std::array<PerCase, way_count> times{};
        for (int step = 0; step < way_count && failure.empty(); ++step) {
            const Way way = static_cast<Way>((round + step) % way_count);
            if (const auto time = run_batch(way, failure)) times[way] = *time;
        }
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        for (std::size_t way = 0; way < way_count; ++way) {
            seconds_per_case[way].push_back(times[way].seconds);
            own_cpu_per_case[way].push_back(times[way].own_cpu_seconds);
        }
        state.SetIterationTime(times[transcript_way].seconds);
        ++round;
    }
}
BENCHMARK(whole_case)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(rounds);

void step_parse(benchmark::State& state) {
    if (!prepared(state)) return;
    const std::string& bytes = loaded_transcript().bytes;
    for (auto _ : state) {
        auto parsed = golden_cli::parse_transcript(bytes);
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(step_parse)->Unit(benchmark::kMicrosecond);

void step_placeholders(benchmark::State& state) {
    if (!prepared(state)) return;
    const golden_cli::Transcript& transcript = *parsed_transcript();
    for (auto _ : state) {
        const golden_cli::Placeholders placeholders({step_home().path(), loaded_transcript().directory, kro_program});
        for (const golden_cli::TranscriptCommand& command : transcript.commands) {
            for (const std::string& word : command.words) benchmark::DoNotOptimize(placeholders.substitute(word));
            benchmark::DoNotOptimize(placeholders.normalise(harness::as_chars(reference_run.stdout_bytes)));
            benchmark::DoNotOptimize(placeholders.normalise(harness::as_chars(reference_run.stderr_bytes)));
        }
    }
}
BENCHMARK(step_placeholders)->Unit(benchmark::kMicrosecond);

void step_check(benchmark::State& state) {
    if (!prepared(state)) return;
    const golden_cli::Transcript& transcript = *parsed_transcript();
    const golden_cli::FileBytes no_files = [](std::string_view) { return std::optional<std::string>(); };
    for (auto _ : state) {
        for (const golden_cli::TranscriptCommand& command : transcript.commands) {
            if (!golden_cli::command_matches(command, reference_outcome, no_files)) {
                state.SkipWithError("the command's outcome does not match the transcript");
                return;
            }
        }
    }
}
BENCHMARK(step_check)->Unit(benchmark::kMicrosecond);

void step_golden_check(benchmark::State& state) {
    if (!prepared(state)) return;
    for (auto _ : state) {
        try {
            check_cpp_case(reference_run);
        } catch (const harness::CaseFailure& error) {
            state.SkipWithError(error.message().c_str());
            return;
        }
    }
}
BENCHMARK(step_golden_check)->Unit(benchmark::kMicrosecond);

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class CaseReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred) step_us_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        if (seconds_per_case[transcript_way].empty()) return;
        std::array<double, way_count> us{};
        std::array<double, way_count> cpu_us{};
        for (std::size_t way = 0; way < way_count; ++way) {
            us[way] = median(seconds_per_case[way]) * 1e6;
            cpu_us[way] = median(own_cpu_per_case[way]) * 1e6;
        }
        std::printf("\nper case (median of %zu rounds of %d): as a transcript %.1f us; in C++ %.1f us; ratio %.3f\n",
                    seconds_per_case[transcript_way].size(), cases_per_batch, us[transcript_way], us[cpp_way],
                    us[transcript_way] / us[cpp_way]);
        std::printf("the run alone (home and run_command) %.1f us\n", us[run_way]);
        std::printf(
            "own processor time per case: as a transcript %.1f us; in C++ %.1f us; the run alone %.1f us; "
            "beyond it: the transcript %.1f us, C++ %.1f us\n",
            cpu_us[transcript_way], cpu_us[cpp_way], cpu_us[run_way], cpu_us[transcript_way] - cpu_us[run_way],
            cpu_us[cpp_way] - cpu_us[run_way]);
        const auto step = [this](const char* name) {
            const auto found = step_us_.find(name);
            return found == step_us_.end() ? -1.0 : found->second;
        };
        std::printf("as a transcript: parse %.2f us + placeholders %.2f us + run %.1f us + check %.2f us\n",
                    step("step_parse"), step("step_placeholders"), us[run_way], step("step_check"));
        std::printf("in C++:          run %.1f us + golden check %.2f us\n", us[run_way], step("step_golden_check"));
    }

private:
    std::map<std::string, double> step_us_;  // each step's time per iteration, in microseconds
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CaseReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
