/*
 * Drives a suite run from the arguments to an exit status. run_tests parses the command line and
 * prints help or warnings. run_with_options rejects duplicate names, reads the configuration, sets
 * up markers, capture and home removal, and then either lists the cases or hands them to a
 * SuiteRun. SuiteRun builds the composite report, selects and shuffles the cases, and runs them
 * one at a time or with several workers. Each case sends one CompletedCase over a shared
 * ResultChannel, which the main thread drains in completion order, and a failed report write after
 * any report call ends the run.
 */
#include "runner/run_loop.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "harness/error.h"
#include "harness/extend/capture_streams.h"
#include "harness/harness.h"
#include "harness/output_capture.h"
#include "harness/path_text.h"
#include "harness/temp_directory.h"
#include "harness/text.h"
#include "runner/case_pool.h"
#include "runner/case_runner.h"
#include "runner/command_line.h"
#include "runner/console/buffered_output.h"
#include "runner/failure_hook.h"
#include "runner/report/composite_report.h"
#include "runner/report/junit_report.h"
#include "runner/result_channel.h"
#include "runner/run_configuration.h"
#include "runner/runner_settings.h"
#include "runner/shard.h"
#include "runner/shuffle.h"
#include "toolkit/failure_report.h"
#include "toolkit/home_remover.h"

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

// A handed-over case: its thread, none when it ran on the main thread or was ignored.
struct StartedCase {
    // Stays empty for ignored cases, for cases handed to the pool, and for cases run on the main
    // thread because no thread could be had.
    std::optional<platform::NativeThread> thread;
};

// A write of the report that failed, as the error of a listing or of a run.
Error listing_write_error(std::error_code error) {
    return {error, "io error when listing tests: " + render_error(error)};
}
Error run_write_error(std::error_code error) { return {error, "io error when running tests: " + render_error(error)}; }

// run() sets up output_, report_ and pool_ itself, so the other members that touch the report
// assume run() has reached that point; report_ must be set before handle_result or report_error is
// called.
class SuiteRun {
public:
    SuiteRun(std::span<const TestCase> registry, const RunOptions& options, RunHooks& hooks, std::size_t worker_count,
             std::size_t stack_size, std::optional<PathSetting> junit_file, bool pooled)
        : registry_(registry),
          options_(std::make_shared<const RunOptions>(options)),
          hooks_(hooks),
          worker_count_(worker_count),
          stack_size_(stack_size),
          junit_file_path_(std::move(junit_file)),
          pooled_(pooled) {}

    // The success flag, or what stopped the run: a failed write of the report, a thread that could
    // not be started, or a JUnit file that could not be written (the report before it is complete).
    Expected<bool> run();
    // Whether every case of the registry ran and reported passed or failed, after run().
    bool ran_every_case() const {
        // Ignored cases count as not run, whether the case asked for it or the options forced it.
        // A registry of 5 with one case filtered out gives false even if the other 4 passed.
        return tally_.filtered_out == 0 && tally_.ignored == 0 &&
               tally_.passed + tally_.failed + tally_.measured == registry_.size();
    }

private:
    Error run_one_at_a_time(std::vector<TestCase>& cases, std::size_t first_sequence, bool forced_ignore, bool measure,
                            bool fail_fast);
    Error run_in_parallel(std::vector<TestCase>& cases, bool forced_ignore);
    Expected<StartedCase> run_case(bool forced_ignore, std::size_t sequence, const TestCase& test_case, bool measure);
    Error handle_result(CompletedCase completed);
    void join(StartedCase& started, CompletedCase& completed);
    // The report's first failed write; none while every write has succeeded.
    Error report_error() const;

    std::span<const TestCase> registry_;
    // Shared with the case threads, which fail-fast may leave running after the run.
    std::shared_ptr<const RunOptions> options_;
    RunHooks& hooks_;
    std::size_t worker_count_;
    std::size_t stack_size_;
    // Shared with every case body, so a body left running after fail-fast still sends into a live
    // channel.
    std::shared_ptr<ResultChannel> channel_ = std::make_shared<ResultChannel>();
    std::unique_ptr<ConsoleOutput> output_;
    std::optional<CompositeReport> report_;  // writes to output_, the log file and the JUnit file
    std::optional<PathSetting> junit_file_path_;
    RunTally tally_;
    bool pooled_;
    std::unique_ptr<CasePool> pool_;  // with pooled_, while cases run
    std::size_t pooled_cases_ = 0;    // handed to the pool
    std::size_t pooled_taken_ = 0;    // of those, whose results were taken
};

// Each path ends in one send on the channel. Ignored cases send directly; the others send from
// body, which runs on a pool worker, on a new thread, or on this thread.
Expected<StartedCase> SuiteRun::run_case(bool forced_ignore, std::size_t sequence, const TestCase& test_case,
                                         bool measure) {
    StartedCase started;
    if (forced_ignore || test_case.ignore) {
        // An ignored case still sends a result, so the receive that follows in the callers always
        // has one to take.
        channel_->send(CompletedCase{sequence, test_case, CaseOutcome::ignored(), std::nullopt, {}, {}, {}});
        return started;
    }
    // Sends exactly one result, whatever happens.
    auto body = [channel = channel_, sequence, test_case, options = options_, measure] {
        std::optional<CompletedCase> completed;
        try {
            // Any exception escaping execute_case becomes a plain failure, so the send below still
            // happens and the receiver is not left waiting.
            completed = execute_case(sequence, test_case, *options, measure);
        } catch (...) {
            completed = CompletedCase{sequence, test_case, CaseOutcome::failed(), std::nullopt, {}, {}, {}};
        }
        channel->send(std::move(*completed));
    };
    if (pool_) {
        // Counts cases handed to the pool; run() compares this count with the results taken before
        // it closes the pool.
        ++pooled_cases_;
        pool_->submit(std::string(test_case.name), std::move(body));
        return started;
    }
    auto thread = hooks_.start_thread(std::string(test_case.name), stack_size_, body);
    if (thread) {
        started.thread = std::move(thread).value();
        return started;
    }
    // Only a thread-limit error falls back to running here, and the result is then already queued
    // when the caller receives. Any other failure to start a thread ends the run.
    if (platform::is_thread_limit_error(thread.error().code())) {
        body();  // no thread could be had: run it here, synchronously
        return started;
    }
    return Error(thread.error().code(), "failed to spawn thread to run test: " + thread.error().message());
}

// A thread that ended by failing after it had reported success turns the success into a failure.
void SuiteRun::join(StartedCase& started, CompletedCase& completed) {
    // With a pool, each taken result is counted here for the comparison run() makes before closing
    // the pool.
    if (pool_) ++pooled_taken_;
    // The join reports whether the thread ended by failing. A case that sent Ok is then rewritten
    // as a failure, while an outcome that already failed keeps its own message.
    const bool ended_by_failure = started.thread && started.thread->join();
    if (ended_by_failure && completed.outcome.kind == OutcomeKind::Ok) {
        completed.outcome = CaseOutcome::failed_with("panicked after reporting success");
    }
}

Error SuiteRun::report_error() const {
    const std::error_code error = report_->error();
    if (!error) return Error::success();
    std::string message = report_->error_message();
    // An empty message means the writer gave no text of its own, so the generic run-write wording
    // is used.
    if (message.empty()) return run_write_error(error);
    return {error, std::move(message)};
}

Error SuiteRun::handle_result(CompletedCase completed) {
    // The report sees the result before the tally takes it; if the report's write failed, the
    // result is not tallied.
    report_->on_case_finished(completed);
    if (Error error = report_error()) return error;
    tally_.record(std::move(completed), options_->show_output);
    return Error::success();
}

// Starts each case only after the previous one has reported. first_sequence offsets the sequence
// numbers so benchmarks follow the cases without reusing theirs: with 10 cases, the first
// benchmark gets sequence 10.
Error SuiteRun::run_one_at_a_time(std::vector<TestCase>& cases, std::size_t first_sequence, bool forced_ignore,
                                  bool measure, bool fail_fast) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
        report_->on_case_started(cases[i]);
        if (Error error = report_error()) return error;
        auto started = run_case(forced_ignore, first_sequence + i, cases[i], measure);
        if (!started) return started.error();
        CompletedCase completed = channel_->receive();
        join(*started, completed);
        // stop is read before handle_result moves the result away, and the failing case is still
        // reported and tallied before the loop ends.
        const bool stop = fail_fast && completed.outcome.is_failure();
        if (Error error = handle_result(std::move(completed))) return error;
        if (stop) break;
    }
    return Error::success();
}

// Keeps up to worker_count_ cases running and takes their results in whatever order they finish.
// Sequences here are indexes into cases, and the running map turns each result's sequence back
// into its StartedCase.
Error SuiteRun::run_in_parallel(std::vector<TestCase>& cases, bool forced_ignore) {
    struct Deadline {
        std::size_t sequence;
        const TestCase* test_case;
        Clock::time_point when;
    };
    std::size_t next = 0;
    std::size_t running_count = 0;
    std::map<std::size_t, StartedCase> running;
    std::deque<Deadline> deadlines;

    while (running_count > 0 || next < cases.size()) {
        while (running_count < worker_count_ && next < cases.size()) {
            const std::size_t sequence = next++;
            const TestCase& test_case = cases[sequence];
            // The deadline for the long-running notice is measured from before the start is
            // reported and the case is handed over.
            const auto deadline = Clock::now() + hooks_.long_running_after;
            report_->on_case_started(test_case);
            if (Error error = report_error()) return error;
            auto started = run_case(forced_ignore, sequence, test_case, false);
            if (!started) return started.error();
            running.emplace(sequence, std::move(*started));
            // Every deadline uses the same interval and is pushed in start order, so the deque
            // stays sorted by time and only its front needs checking.
            deadlines.push_back({sequence, &test_case, deadline});
            ++running_count;
        }

        std::optional<CompletedCase> result;
        // The wait is cut at the earliest deadline so the notice can be written while the case
        // still runs; a timeout leaves result empty and the loop waits again.
        while (!result) {
            if (deadlines.empty()) {
                result = channel_->receive();
            } else {
                result = channel_->receive_until(deadlines.front().when);
            }
            const auto now = Clock::now();
            // Every deadline that has passed is dropped, and the notice is written only for a case
            // whose StartedCase is still in running.
            while (!deadlines.empty() && deadlines.front().when <= now) {
                const Deadline expired = deadlines.front();
                deadlines.pop_front();
                if (running.contains(expired.sequence)) {
                    report_->on_case_running_long(*expired.test_case);
                    if (Error error = report_error()) return error;
                }
            }
        }

        // The result is matched to its StartedCase by sequence, so the case's thread, if any, can
        // be joined and removed from the running set.
        auto entry = running.find(result->sequence);
        StartedCase started = std::move(entry->second);
        running.erase(entry);
        join(started, *result);
        const bool stop = options_->fail_fast && result->outcome.is_failure();
        if (Error error = handle_result(std::move(*result))) return error;
        --running_count;
        if (stop) break;  // cases still running are left to finish on their own
    }
    return Error::success();
}

Expected<bool> SuiteRun::run() {
    // Only cases that ask for padding widen the alignment: names of 8 and 12 characters give a
    // width of 12.
    std::size_t alignment_width = 0;
    for (const TestCase& test_case : registry_) {
        if (test_case.pad_name) alignment_width = std::max(alignment_width, test_case.name.size());
    }

    const bool colour =
        choose_colour(options_->color, !options_->capture_off, false, no_color_requested(hooks_.environment));
    output_ = hooks_.make_output(hooks_.environment, colour);
    ReportSettings report_settings;
    report_settings.multi_worker = worker_count_ > 1;
    report_settings.time_limits = options_->time_limits;
    report_settings.alignment_width = alignment_width;
    report_settings.show_output = options_->show_output;
    report_settings.long_running_after = hooks_.long_running_after;
    auto report =
        make_composite_report(hooks_.make_formatter(options_->format, *output_, report_settings), options_->log_file);
    if (!report) return run_write_error(report.error().code());
    report_.emplace(std::move(*report));
    // The clock starts after the report is made, so exec_time leaves out that setup but includes
    // selection, shuffling and the pool start.
    const auto start = Clock::now();
    if (junit_file_path_) {
        // Last, so that the file is written once the console's report and the log are complete.
        report_->add(
            std::make_unique<JunitReport>(JunitFileTarget{*junit_file_path_,
                                                          {hooks_.suite_name.empty() ? "test" : hooks_.suite_name,
                                                           junit_timestamp(std::chrono::system_clock::now())}}));
    }

    std::vector<TestCase> selected = select_cases(registry_, *options_);
    std::vector<TestCase> cases;
    std::vector<TestCase> benchmarks;
    // Benchmarks get a list of their own only when benchmarks are run; otherwise they stay among
    // the cases and run with them.
    for (const TestCase& test_case : selected) {
        (options_->run_benchmarks && test_case.is_benchmark() ? benchmarks : cases).push_back(test_case);
    }

    // total counts benchmarks too, and filtered_out is what selection dropped: a registry of 20
    // with 15 selected gives 5.
    tally_.total = selected.size();
    tally_.filtered_out = registry_.size() - selected.size();
    // A given seed wins. Otherwise shuffling takes the wall clock's nanoseconds since the epoch,
    // and either seed is handed to on_suite_started before any case is moved.
    std::optional<std::uint64_t> seed = options_->shuffle_seed;
    if (!seed && options_->shuffle) {
        const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        seed = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
    }
    report_->on_suite_started(selected.size(), seed);
    if (Error error = report_error()) return error;
    // Only cases are shuffled; benchmarks are left in their selected order.
    if (seed) shuffle_cases(*seed, cases);

    // When cases are not to be run, every entry of cases is sent as ignored rather than executed;
    // benchmarks below pass false here.
    const bool forced_ignore = !options_->run_cases;
    // No pool is started when nothing will execute. Its size is capped by the selection, so 8
    // workers for 3 cases give 3 threads. A thread-limit failure leaves pool_ empty, and cases
    // then get threads of their own or run here.
    if (pooled_ && !forced_ignore && !selected.empty()) {
        auto pool = CasePool::start(std::min(worker_count_, selected.size()), stack_size_, hooks_.start_thread);
        if (pool) {
            pool_ = std::move(*pool);
            channel_->spin_before_sleeping();
        } else if (!platform::is_thread_limit_error(pool.error().code())) {
            return Error(pool.error().code(), "failed to spawn thread to run test: " + pool.error().message());
        }
    }
    // With one worker, cases run strictly in turn with fail-fast from the options. Benchmarks
    // always run one at a time and measured, with neither forced ignore nor fail-fast.
    Error stopped = worker_count_ == 1 ? run_one_at_a_time(cases, 0, forced_ignore, false, options_->fail_fast)
                                       : run_in_parallel(cases, forced_ignore);
    if (!stopped && options_->run_benchmarks) stopped = run_one_at_a_time(benchmarks, cases.size(), false, true, false);
    // The pool's workers are joined when every case handed to it has reported; cases that
    // fail-fast cut off are left to run on.
    if (pool_) pool_->close(pooled_taken_ == pooled_cases_);
    // An error returns before on_suite_finished, so the report gets no closing.
    if (stopped) return stopped;

    tally_.exec_time = std::chrono::duration_cast<Duration>(Clock::now() - start);
    report_->on_suite_finished(tally_);
    if (Error error = report_error()) return error;
    // The success flag comes from the tally, but a failed write of the closing takes precedence
    // over it.
    return tally_.succeeded();
}

// Lists the selected cases through the same report formatters, counting tests, benchmarks and
// ignored ones. The JUnit format lists in the pretty form instead, and each report call is checked
// for a failed write before the next.
std::error_code run_listing(std::span<const TestCase> registry, const RunOptions& options, RunHooks& hooks) {
    // The whole listing goes out in one write (a line-buffered standard output would make one per line).
    BufferedOutput output(
        hooks.make_output(hooks.environment, choose_colour(options.color, !options.capture_off, true)));
    const ReportFormat format = options.format == ReportFormat::Junit ? ReportFormat::Pretty : options.format;
    auto report = make_composite_report(hooks.make_formatter(format, output, ReportSettings{}), options.log_file);
    if (!report) return report.error().code();
    report->on_discovery_started();
    if (auto error = report->error()) return error;
    DiscoveryCounts counts;
    for (const TestCase& test_case : select_cases(registry, options)) {
        const std::string_view kind_word = test_case.is_benchmark() ? "benchmark" : "test";
        ++(test_case.is_benchmark() ? counts.benchmarks : counts.tests);
        if (test_case.ignore) ++counts.ignored;
        report->on_case_discovered(test_case, kind_word);
        if (auto error = report->error()) return error;
    }
    report->on_discovery_completed(counts);
    if (auto error = report->error()) return error;
    // Until here the listing is held in the buffer, so a failed report write stops before anything
    // reaches standard output.
    return output.write_out();
}

// The first name that two cases of the registry share.
std::optional<std::string> duplicate_case_name(std::span<const TestCase> registry) {
    // The views point into the registry's names, which stay alive for the whole loop; the first
    // name inserted a second time is returned.
    std::set<std::string_view> seen;
    for (const TestCase& test_case : registry) {
        if (!seen.insert(test_case.name).second) return std::string(test_case.name);
    }
    return std::nullopt;
}

}  // namespace

// Reads settings from the environment under the suite's prefix while parsing. It handles help and
// warnings, names the suite after the program when no name was given, and hands the options on.
int run_tests(std::span<const TestCase> registry, std::span<const std::string> args, RunHooks& hooks) {
    const ParsedCommandLine parsed =
        parse_command_line(args, settings::Source(hooks.environment, hooks.suite.settings_prefix));
    // Help and warnings are written whole and flushed, so nothing is held back when the process
    // ends; a failed write is an error of the command line.
    const auto print = [&](std::string_view text) {
        OutputSink& out = hooks.standard_output();
        std::error_code error = out.write(text);
        if (!error) error = out.flush();
        if (error) hooks.error_line("error: failed printing to stdout: " + render_error_plain(error));
        return !error;
    };
    if (!parsed.result) {
        hooks.error_line("error: " + parsed.result.error().message());
        return failure_exit_status;
    }
    if (const auto* help = std::get_if<HelpRequested>(&*parsed.result)) {
        // Printed help exits with 0, and a failed print exits with the failure status.
        return print(help->text) ? 0 : failure_exit_status;
    }
    for (const std::string& warning : parsed.warnings) {
        if (!print(warning)) return failure_exit_status;
    }
    if (hooks.suite_name.empty() && !args.empty()) {
        // Only the stem is used: a program path bin/unit_tests.exe gives the suite name
        // unit_tests.
        const std::u8string program = path_from_utf8(args[0]).stem().u8string();
        hooks.suite_name.assign(program.begin(), program.end());
    }
    return run_with_options(registry, std::get<RunOptions>(*parsed.result), hooks);
}

int run_with_options(std::span<const TestCase> registry, const RunOptions& given_options, RunHooks& hooks) {
    // Duplicate names are refused before any setting is read or any file is touched.
    if (const auto duplicate = duplicate_case_name(registry)) {
        hooks.error_line("error: more than one case is named " + quoted_text(*duplicate) +
                         "; every case needs a name of its own");
        return failure_exit_status;
    }
    const auto stop = [&](const Error& error) {
        hooks.error_line("error: " + error.message());
        return failure_exit_status;
    };
    auto read = read_run_configuration(given_options, settings::Source(hooks.environment, hooks.suite.settings_prefix));
    if (!read) return stop(read.error());
    const RunConfiguration configuration = std::move(read).value();
    const RunOptions& options = configuration.options;

    configure_failure_reports({configuration.backtraces, configuration.backtrace_setting, hooks.suite.source_root,
                               hooks.suite.path_separator});
    if (configuration.shard_status_file) {
        // The shard status file is touched before the listing branch, so a listing run touches it
        // as well.
        if (const Error error = touch_file(*configuration.shard_status_file)) return stop(error);
    }
    // Removed on every return from here; a crash or an interrupt leaves it behind.
    PrematureExitMarker premature_exit;
    if (configuration.premature_exit_file) {
        if (const Error error = premature_exit.start(*configuration.premature_exit_file)) return stop(error);
    }

    // A listing returns before the pool setting, the prepare hook, interrupts, capture and
    // stale-directory removal are read or run.
    if (options.list) {
        if (const auto error = run_listing(registry, options, hooks)) return stop(listing_write_error(error));
        return 0;
    }

    const auto pooled =
        cases_run_on_pool(hooks.suite, settings::Source(hooks.environment, hooks.suite.settings_prefix));
    if (!pooled) return stop(pooled.error());
    const auto background_removal = read_background_removal(
        settings::Source(hooks.environment, hooks.suite.settings_prefix), hooks.suite.remove_homes_in_background);
    if (!background_removal) return stop(background_removal.error());
    if (hooks.suite.prepare) {
        if (const Error error = hooks.suite.prepare(hooks.environment)) return stop(error);
    }
    // The case threads, all started from here on, leave the interrupts to the clean-up.
    if (hooks.interrupts.install) hooks.interrupts.install();

    std::optional<CaptureStreams> capture_streams;
    std::optional<FailureHook> failure_hook;
    // The failure hook and stream capture are set up only when output is captured, and both stay
    // alive for the whole run.
    if (!options.capture_off) {
        failure_hook.emplace();
        capture_streams.emplace();
    }
    // What killed runs left behind goes before this run makes homes of its own.
    const StaleRemoval stale = remove_stale_temp_directories();
    if (stale.removed > 0 && hooks.suite.report_stale_homes) {
        hooks.error_line("note: removed " + std::to_string(stale.removed) + " stale temporary director" +
                         (stale.removed == 1 ? "y" : "ies") + " from " + quoted_path(stale.temp) +
                         ", left by runs that ended before removing them");
    }
    // Homes let go of while the cases run are removed off their way; all are gone when it is reset.
    std::optional<HomeRemover> home_remover;
    if (*background_removal) home_remover.emplace();
    SuiteRun run(registry, options, hooks, configuration.worker_count, configuration.case_stack_size,
                 configuration.junit_file, *pooled);
    const auto result = run.run();
    // Home removal ends before the failure hook, the reverse of their setup, and both end before
    // the clean-up, finished and audit hooks run.
    home_remover.reset();
    failure_hook.reset();
    // A run that stopped with an error counts as not passed, so the interrupt clean-up runs for it
    // too.
    const bool passed = result && *result;
    if (!passed && hooks.interrupts.clean_up) hooks.interrupts.clean_up();
    if (hooks.suite.finished) hooks.suite.finished();
    // The audit is skipped when the run stopped with an error. Otherwise it is told whether every
    // case ran and whether all passed, and a false answer turns a passing run into the failure
    // status.
    const bool audited = !result || !hooks.suite.audit || hooks.suite.audit(run.ran_every_case(), passed);
    if (hooks.interrupts.hand_back) hooks.interrupts.hand_back();
    // Interrupts are handed back before the error line is written and the status returned.
    if (!result) return stop(result.error());
    return passed && audited ? 0 : failure_exit_status;
}

}  // namespace harness
