/*
 * Drives a whole harness run. run_harness reads the command line, and run_with_options picks the
 * worker count, prepares the suite and installs output capture. SuiteRun then selects and shuffles
 * the cases and runs them, one at a time or on up to worker_count threads; benchmarks run
 * afterwards, one at a time. Each case runs in execute_case, which captures its output, catches
 * whatever it throws and classifies the outcome. Results return through a ResultChannel to the
 * main thread, which logs them, hands them to the report writer and records them in the tally.
 * Listing mode instead walks the selection and writes each entry to the writer and the log file.
 */
#include "harness/run_loop.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

#include "harness/bencher.h"
#include "harness/checks.h"
#include "harness/command_line.h"
#include "harness/failure_report.h"
#include "harness/harness.h"
#include "harness/output_capture.h"
#include "harness/report/benchmark_summary.h"
#include "harness/text.h"

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;


// Many case threads send, the main thread receives. Shared ownership: threads that fail-fast
// left behind may still send after the run is over.
class ResultChannel {
public:
    // The result is queued under the lock, but the notify comes after the lock is released, so a
    // woken receiver does not immediately block on the mutex.
    void send(CompletedCase completed) {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(std::move(completed));
        }
        ready_.notify_one();
    }

    // Blocks until a result is queued; results come out in the order they were sent.
    CompletedCase receive() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty(); });
        return pop();
    }

    std::optional<CompletedCase> receive_until(Clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        // Returns nothing when the deadline passes with the queue still empty. The predicate also
        // absorbs spurious wakeups.
        if (!ready_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return std::nullopt;
        return pop();
    }

private:
    // Called only with the lock held and the queue non-empty.
    CompletedCase pop() {
        CompletedCase completed = std::move(queue_.front());
        queue_.pop_front();
        return completed;
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<CompletedCase> queue_;
};

// Names the type of the exception being handled, demangled where the ABI header exists. If
// demangling fails, the mangled name is used. Without the header, or with no current exception
// type, the result is "unknown type".
std::string thrown_type_name() {
#if __has_include(<cxxabi.h>)
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
        int status = 0;
        // __cxa_demangle allocates its result with malloc, which is why free releases it once it
        // has been copied into name.
        char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        std::string name = status == 0 && demangled != nullptr ? demangled : type->name();
        std::free(demangled);
        return name;
    }
#endif
    return "unknown type";
}

// Runs the body with the calling thread's output captured and returns its result.
CompletedCase execute_case(std::size_t sequence, const TestCase& test_case, const RunOptions& options,
                           bool measure) {
    // With capture off, no buffer is made and the case's output comes back empty.
    const auto buffer = options.capture_off ? nullptr : std::make_shared<CaptureBuffer>();
    const ScopedCapture capture(buffer);
    // The previous thread name is restored before returning. This matters when the case ran on the
    // main thread because a thread could not be started.
    const std::string_view previous_name = current_thread_name();
    set_current_thread_name(test_case.name);

    const auto case_position = [&] {
        return render_position(test_case.source_path, test_case.start_line, test_case.start_col);
    };
    // A backtrace is taken here only when the failure brought none of its own and one was
    // requested.
    const auto report = [&](std::string_view position, std::string_view message,
                            std::string_view backtrace) {
        const std::string taken =
            backtrace.empty() && backtrace_requested() ? platform::capture_backtrace() : std::string();
        eprint(failure_report(test_case.name, platform::current_thread_id(), position, message,
                              backtrace.empty() ? taken : backtrace));
    };

    const auto start = Clock::now();
    std::optional<FailurePayload> failure;
    std::optional<BenchSummary> summary;
    try {
        // std::visit dispatches on the body's kind. A plain test takes no arguments. A benchmark
        // gets a Bencher, and its summary is kept when the body returns, even if the body returned
        // a failure.
        const BodyResult result = std::visit(
            [&](auto body) -> BodyResult {
                if constexpr (std::is_same_v<decltype(body), TestFn>) {
                    return body();
                } else {
                    Bencher bencher(measure);
                    BodyResult bench_result = body(bencher);
                    summary = bencher.summary();
                    return bench_result;
                }
            },
            test_case.body);
        // A returned message counts as a text failure, reported at the case's own position.
        if (result) {
            report(case_position(), *result, {});
            failure = FailurePayload{true, *result};
        }
    } catch (const CaseFailure& stop) {
        // A CaseFailure carries its own location and backtrace, so the report points at the
        // failing check rather than at the case.
        report(render_position(stop.location()), stop.message(), stop.backtrace());
        failure = FailurePayload{true, stop.message()};
    } catch (const std::exception& error) {
        report(case_position(), error.what(), {});
        failure = FailurePayload{true, error.what()};
    } catch (...) {
        const std::string type = thrown_type_name();
        report(case_position(), "a value of type `" + type + "` was thrown", {});
        // A thrown value that is not a std::exception has no message. The failure is marked as
        // non-text and carries the type name, so a YesWithText expectation then fails with the
        // non-string message.
        failure = FailurePayload{false, type};
    }
    const Duration elapsed = std::chrono::duration_cast<Duration>(Clock::now() - start);

    std::optional<Duration> exec_time;
    // The elapsed time is kept only when time limits are set, so logs and reports show times only
    // then.
    if (options.time_limits) exec_time = elapsed;
    CaseOutcome outcome = classify_outcome(test_case, failure, options.time_limits, exec_time);
    // A measured summary replaces only an ok outcome, so a failed benchmark keeps its failure. If
    // the body threw, no summary was stored.
    if (measure && outcome.kind == OutcomeKind::Ok && summary) outcome = CaseOutcome::measured(*summary);

    set_current_thread_name(previous_name);
    return CompletedCase{sequence, test_case, std::move(outcome), exec_time,
                         buffer ? buffer->take() : std::string()};
}

// A handed-over case: its thread, none when it ran on the main thread or was ignored.
struct StartedCase {
    std::optional<platform::NativeThread> thread;
};

// The message printed as an error line when a case thread cannot be started for a reason other
// than a thread limit.
struct SpawnFailure {
    std::string message;
};

class LogFile {
public:
    LogFile() = default;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile() {
        if (file_ != nullptr) std::fclose(file_);
    }

    std::error_code open(const std::string& path) {
        auto file = platform::create_file(path);
        if (!file) return file.error();
        file_ = *file;
        return {};
    }

    // With no file open, every write succeeds without writing. The error indicator is cleared
    // first, so a failure reports this write's code, or WriteZero if no code was set.
    std::error_code write_line(std::string_view line) {
        if (file_ == nullptr) return {};
        platform::clear_runtime_error();
        if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() ||
            std::fputc('\n', file_) == EOF || std::fflush(file_) != 0) {
            const int code = platform::runtime_error_code();
            return code != 0 ? os_error(code) : make_error_code(HarnessErrc::WriteZero);
        }
        return {};
    }

private:
    std::FILE* file_ = nullptr;
};

// Example: a passing case "a::b" that took 1.5 s gives "ok a::b <1.500s>". Without a measured
// time, the bracket is left off.
std::string log_line(const CompletedCase& completed) {
    const CaseOutcome& outcome = completed.outcome;
    std::string line;
    switch (outcome.kind) {
        case OutcomeKind::Ok: line = "ok"; break;
        case OutcomeKind::Failed: line = "failed"; break;
        case OutcomeKind::FailedWithMessage: line = "failed: " + outcome.message; break;
        case OutcomeKind::Ignored:
            line = completed.test_case.ignore_message
                       ? "ignored: " + std::string(*completed.test_case.ignore_message)
                       : "ignored";
            break;
        case OutcomeKind::TimeLimitExceeded: line = "failed (time limit exceeded)"; break;
        case OutcomeKind::Measured: line = benchmark_summary(outcome.summary); break;
    }
    line += ' ';
    line += completed.test_case.name;
    if (completed.exec_time) {
        line += " <" + fixed_decimals(std::chrono::duration<double>(*completed.exec_time).count(), 3) +
                "s>";
    }
    return line;
}

// The failure hook: before a failure that ends the process without unwinding, the failing
// thread's captured output reaches standard output.
std::terminate_handler previous_terminate = nullptr;

// Runs from std::terminate on the failing thread. Its captured output goes to standard output
// under the stream lock so it is not lost. Then the previously installed handler runs, with abort
// as the last resort if that handler returns.
[[noreturn]] void terminate_with_captured_output() {
    if (const auto buffer = current_capture()) {
        platform::lock_standard_streams();
        const std::string captured = buffer->contents();
        std::fwrite(captured.data(), 1, captured.size(), stdout);
        std::fflush(stdout);
        platform::unlock_standard_streams();
    }
    if (previous_terminate != nullptr) previous_terminate();
    std::abort();
}

class FailureHook {
public:
    // The saved handler lives in one global, so a second live hook would overwrite it, and the
    // first hook's destructor would then restore the wrong handler.
    FailureHook() { previous_terminate = std::set_terminate(terminate_with_captured_output); }
    ~FailureHook() { std::set_terminate(previous_terminate); }
    FailureHook(const FailureHook&) = delete;
    FailureHook& operator=(const FailureHook&) = delete;
};

class SuiteRun {
public:
    SuiteRun(std::span<const TestCase> registry, const RunOptions& options, RunHooks& hooks,
             std::size_t worker_count)
        : registry_(registry),
          options_(std::make_shared<const RunOptions>(options)),
          hooks_(hooks),
          worker_count_(worker_count) {}

    // The success flag, an I/O error, or a stop because a thread could not be started.
    std::variant<bool, std::error_code, SpawnFailure> run();

private:
    using Step = std::variant<std::monostate, std::error_code, SpawnFailure>;

    Step run_one_at_a_time(std::vector<TestCase>& cases, std::size_t first_sequence, bool forced_ignore,
                           bool measure, bool fail_fast);
    Step run_in_parallel(std::vector<TestCase>& cases, bool forced_ignore);
    std::variant<StartedCase, SpawnFailure> run_case(bool forced_ignore, std::size_t sequence,
                                                     const TestCase& test_case, bool measure);
    std::error_code handle_result(CompletedCase completed);
    void join(StartedCase& started, CompletedCase& completed);

    std::span<const TestCase> registry_;
    // Shared with the case threads, which fail-fast may leave running after the run.
    std::shared_ptr<const RunOptions> options_;
    RunHooks& hooks_;
    std::size_t worker_count_;
    // Replaced in run() by the size read from the environment before any case starts.
    std::size_t stack_size_ = default_case_stack_size;
    // Each case thread's closure holds a share of the channel, so a thread left running can still
    // send after this object is gone.
    std::shared_ptr<ResultChannel> channel_ = std::make_shared<ResultChannel>();
    std::unique_ptr<ReportFormatter> formatter_;
    std::optional<ConsoleOutput> output_;
    LogFile log_;
    // Each handled result is added here. The writer receives the tally before the new result is
    // recorded.
    RunTally tally_;
};

std::variant<StartedCase, SpawnFailure> SuiteRun::run_case(bool forced_ignore, std::size_t sequence,
                                                           const TestCase& test_case, bool measure) {
    StartedCase started;
    // An ignored case sends its result at once, without a thread. Its outcome carries no time and
    // no output.
    if (forced_ignore || test_case.ignore) {
        channel_->send(CompletedCase{sequence, test_case, CaseOutcome::ignored(), std::nullopt, {}});
        return started;
    }
    // Sends exactly one result, whatever happens.
    auto body = [channel = channel_, sequence, test_case, options = options_, measure] {
        std::optional<CompletedCase> completed;
        try {
            completed = execute_case(sequence, test_case, *options, measure);
        } catch (...) {
            completed = CompletedCase{sequence, test_case, CaseOutcome::failed(), std::nullopt, {}};
        }
        channel->send(std::move(*completed));
    };
    auto thread = hooks_.start_thread(std::string(test_case.name), stack_size_, body);
    if (thread) {
        started.thread = std::move(thread).value();
        return started;
    }
    // When only a thread limit blocked the start, the case runs here, synchronously. Its result is
    // already queued when run_case returns, and StartedCase has no thread to join.
    if (platform::is_thread_limit_error(thread.error())) {
        body();  // no thread could be had: run it here, synchronously
        return started;
    }
    // Any other start error ends the run.
    return SpawnFailure{"failed to spawn thread to run test: " + render_error_plain(thread.error())};
}

// A thread that ended by failing after it had reported success turns the success into a failure.
void SuiteRun::join(StartedCase& started, CompletedCase& completed) {
    // A case with no thread is never turned into a failure here.
    const bool ended_by_failure = started.thread && started.thread->join();
    // Only an ok outcome is rewritten; an outcome that already failed keeps its own message.
    if (ended_by_failure && completed.outcome.kind == OutcomeKind::Ok) {
        completed.outcome = CaseOutcome::failed_with("panicked after reporting success");
    }
}

std::error_code SuiteRun::handle_result(CompletedCase completed) {
    // The log line is written before the report writer sees the result, and the tally records the
    // result only after both succeed. The writer therefore sees the tally as it stood before this
    // case.
    if (auto error = log_.write_line(log_line(completed))) return error;
    if (auto error = formatter_->on_case_finished(completed.test_case, completed.outcome,
                                                  completed.exec_time, completed.output, tally_)) {
        return error;
    }
    tally_.record(std::move(completed));
    return {};
}

SuiteRun::Step SuiteRun::run_one_at_a_time(std::vector<TestCase>& cases, std::size_t first_sequence,
                                           bool forced_ignore, bool measure, bool fail_fast) {
    // Each result is received before the next case starts, so results come in sequence order.
    // first_sequence places benchmark sequences after those of the tests.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (auto error = formatter_->on_case_started(cases[i])) return error;
        auto started = run_case(forced_ignore, first_sequence + i, cases[i], measure);
        if (auto* failure = std::get_if<SpawnFailure>(&started)) return *failure;
        // The result may already be queued, from an ignored case or a synchronous fallback;
        // otherwise this call waits for the thread.
        CompletedCase completed = channel_->receive();
        join(std::get<StartedCase>(started), completed);
        // Fail-fast is decided before the result is moved into handle_result, so the failing
        // result is still logged and reported.
        const bool stop = fail_fast && completed.outcome.is_failure();
        if (auto error = handle_result(std::move(completed))) return error;
        if (stop) break;
    }
    return {};
}

SuiteRun::Step SuiteRun::run_in_parallel(std::vector<TestCase>& cases, bool forced_ignore) {
    // A long-running warning falls due at when. Deadlines are pushed in start order, each one the
    // start time plus the same delay, so the front is the earliest.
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
        // Starts cases until worker_count_ are in flight. An ignored case also holds a slot until
        // its queued result is handled.
        while (running_count < worker_count_ && next < cases.size()) {
            const std::size_t sequence = next++;
            const TestCase& test_case = cases[sequence];
            // The deadline is taken before the case starts, so the warning delay also counts the
            // time spent starting it.
            const auto deadline = Clock::now() + hooks_.long_running_after;
            if (auto error = formatter_->on_case_started(test_case)) return error;
            auto started = run_case(forced_ignore, sequence, test_case, false);
            if (auto* failure = std::get_if<SpawnFailure>(&started)) return *failure;
            // Entries are keyed by sequence, which is the case's index in cases, so a result's
            // sequence finds its thread.
            running.emplace(sequence, std::move(std::get<StartedCase>(started)));
            deadlines.push_back({sequence, &test_case, deadline});
            ++running_count;
        }

        std::optional<CompletedCase> result;
        // Each wait ends at the earliest deadline at most. After each wait, every expired deadline
        // is removed, even when a result arrived. Removed deadlines never come back, so each case
        // is warned about at most once.
        while (!result) {
            if (deadlines.empty()) {
                result = channel_->receive();
            } else {
                result = channel_->receive_until(deadlines.front().when);
            }
            const auto now = Clock::now();
            while (!deadlines.empty() && deadlines.front().when <= now) {
                const Deadline expired = deadlines.front();
                deadlines.pop_front();
                // A case whose result was already handled is no longer in running, so its expired
                // deadline is dropped without a warning.
                if (running.contains(expired.sequence)) {
                    if (auto error = formatter_->on_case_timeout(*expired.test_case)) return error;
                }
            }
        }

        auto entry = running.find(result->sequence);
        StartedCase started = std::move(entry->second);
        running.erase(entry);
        join(started, *result);
        const bool stop = options_->fail_fast && result->outcome.is_failure();
        if (auto error = handle_result(std::move(*result))) return error;
        --running_count;
        if (stop) break;  // cases still running are left to finish on their own
    }
    return {};
}

std::variant<bool, std::error_code, SpawnFailure> SuiteRun::run() {
    // The alignment width is the longest padded name in the whole registry, not just in the
    // selection, so filters do not change the alignment.
    std::size_t alignment_width = 0;
    for (const TestCase& test_case : registry_) {
        if (test_case.pad_name) alignment_width = std::max(alignment_width, test_case.name.size());
    }
    stack_size_ = case_stack_size(hooks_.environment);

    output_.emplace(hooks_.make_output());
    ReportSettings report_settings;
    report_settings.use_colour = choose_colour(options_->color, !options_->capture_off, false);
    report_settings.multi_worker = worker_count_ > 1;
    report_settings.time_limits = options_->time_limits;
    report_settings.alignment_width = alignment_width;
    // The writer exists before the log file is opened. If opening fails, the run returns before
    // any event reaches the writer.
    formatter_ = hooks_.make_formatter(options_->format, *output_, report_settings);

    if (options_->log_file) {
        if (auto error = log_.open(*options_->log_file)) return error;
    }
    const auto start = Clock::now();

    // With run_benchmarks on, benchmarks are split out to run after the tests. Otherwise they stay
    // among the cases and run like tests, without measuring.
    std::vector<TestCase> selected = select_cases(registry_, *options_);
    std::vector<TestCase> cases;
    std::vector<TestCase> benchmarks;
    for (const TestCase& test_case : selected) {
        (options_->run_benchmarks && test_case.is_benchmark() ? benchmarks : cases).push_back(test_case);
    }

    tally_.total = selected.size();
    // The tally's total is the whole selection, benchmarks included, and every other registry
    // entry counts as filtered out.
    tally_.filtered_out = registry_.size() - selected.size();
    tally_.show_output = options_->show_output;
    std::optional<std::uint64_t> seed = options_->shuffle_seed;
    // Without an explicit seed, shuffling takes its seed from the wall clock's nanoseconds since
    // the epoch, and that seed is passed to the header.
    if (!seed && options_->shuffle) {
        const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        seed = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
    }
    if (auto error = formatter_->on_suite_started(selected.size(), seed)) return error;
    // Only the list of non-benchmark cases is shuffled; benchmarks are never reordered.
    if (seed) shuffle_cases(*seed, cases);

    const bool forced_ignore = !options_->run_cases;
    // Benchmarks run only when the tests ended with no I/O error and no spawn failure, including
    // after a fail-fast stop. They always run one at a time, with measuring on, without fail-fast,
    // and never forced to be ignored.
    Step step = worker_count_ == 1
                    ? run_one_at_a_time(cases, 0, forced_ignore, false, options_->fail_fast)
                    : run_in_parallel(cases, forced_ignore);
    if (std::holds_alternative<std::monostate>(step) && options_->run_benchmarks) {
        step = run_one_at_a_time(benchmarks, cases.size(), false, true, false);
    }
    if (auto* error = std::get_if<std::error_code>(&step)) return *error;
    if (auto* failure = std::get_if<SpawnFailure>(&step)) return *failure;

    tally_.exec_time = std::chrono::duration_cast<Duration>(Clock::now() - start);
    // The writer decides success from the tally. An error from it is returned as an I/O error.
    auto success = formatter_->on_suite_finished(tally_);
    if (!success) return success.error();
    return *success;
}

std::error_code run_listing(std::span<const TestCase> registry, const RunOptions& options,
                            RunHooks& hooks) {
    ConsoleOutput output = hooks.make_output();
    // Listing has no JUnit layout, so that format falls back to the pretty writer.
    const ReportFormat format = options.format == ReportFormat::Junit ? ReportFormat::Pretty : options.format;
    const auto formatter = hooks.make_formatter(format, output, ReportSettings{});
    LogFile log;
    if (options.log_file) {
        if (auto error = log.open(*options.log_file)) return error;
    }
    if (auto error = formatter->on_discovery_started()) return error;
    DiscoveryCounts counts;
    for (const TestCase& test_case : select_cases(registry, options)) {
        const std::string_view kind_word = test_case.is_benchmark() ? "benchmark" : "test";
        // Example: a selection of two tests, one of them ignored, plus one benchmark gives tests
        // 2, benchmarks 1, ignored 1.
        ++(test_case.is_benchmark() ? counts.benchmarks : counts.tests);
        if (test_case.ignore) ++counts.ignored;
        if (auto error = formatter->on_case_discovered(test_case, kind_word)) return error;
        if (auto error = log.write_line(std::string(kind_word) + " " + std::string(test_case.name))) {
            return error;
        }
    }
    return formatter->on_discovery_completed(counts);
}

}  // namespace

// Judges the failure against the expectation first, and only a case that passed it is checked
// against time. Such a case becomes TimeLimitExceeded when fail_on_excess is set and it took at
// least the critical budget. Example: with YesWithText and the text "overflow", a failure message
// "integer overflow" passes, "bad index" fails with both texts quoted, and no failure at all fails
// as not having panicked.
CaseOutcome classify_outcome(const TestCase& test_case, const std::optional<FailurePayload>& failure,
                             const std::optional<TimeLimits>& limits, std::optional<Duration> exec_time) {
    const ExpectedFailure& expected = test_case.expected_failure;
    const auto did_not_fail = [&] {
        std::string message = "test did not panic as expected";
        // The position is added only when the case has a source path.
        if (!test_case.source_path.empty()) {
            message += " at " + render_position(test_case.source_path, test_case.start_line,
                                                test_case.start_col);
        }
        return CaseOutcome::failed_with(std::move(message));
    };

    bool passed = false;
    switch (expected.mode) {
        case ShouldFail::No:
            // An unexpected failure gives a plain failed outcome; its message was already reported
            // while the case ran.
            if (failure) return CaseOutcome::failed();
            passed = true;
            break;
        case ShouldFail::Yes:
            if (!failure) return did_not_fail();
            passed = true;
            break;
        case ShouldFail::YesWithText:
            if (!failure) return did_not_fail();
            if (!failure->is_text) {
                return CaseOutcome::failed_with("expected panic with string value,\n found non-string value: `" +
                                                failure->text + "`\n     expected substring: " +
                                                quoted_text(expected.text));
            }
            if (failure->text.find(expected.text) == std::string::npos) {
                return CaseOutcome::failed_with("panic did not contain expected string\n      panic message: " +
                                                quoted_text(failure->text) +
                                                "\n expected substring: " + quoted_text(expected.text));
            }
            passed = true;
            break;
    }
    if (passed && limits && limits->fail_on_excess && exec_time &&
        *exec_time >= limits->budget(test_case.kind).critical) {
        return CaseOutcome::time_limit_exceeded();
    }
    return CaseOutcome::ok();
}

std::size_t case_stack_size(const settings::Lookup& environment) {
    // A value that is not a whole decimal number leaves the default; a number below what a case
    // needs is raised to the floor instead of letting the case overflow its stack.
    if (const auto value = environment(settings::min_stack)) {
        if (const auto parsed = parse_u64(*value)) {
            // A value beyond size_t's range is clamped before the cast, so it cannot wrap around
            // to a small size.
            const std::uint64_t size = std::min<std::uint64_t>(*parsed, std::numeric_limits<std::size_t>::max());
            return std::max(least_case_stack_size, static_cast<std::size_t>(size));
        }
    }
    return default_case_stack_size;
}

std::variant<std::size_t, std::string> default_worker_count(const settings::Lookup& environment) {
    if (const auto value = environment(settings::threads)) {
        const auto parsed = parse_u64(*value);
        // Zero and non-numbers are rejected with a message that names the setting and quotes its
        // value. When the setting is unset, the processor count is used.
        if (!parsed || *parsed == 0) {
            return std::string("the setting ") + settings::threads + " is " + quoted_text(*value) +
                   ", but it should be a positive integer";
        }
        return static_cast<std::size_t>(*parsed);
    }
    const unsigned processors = std::thread::hardware_concurrency();
    // hardware_concurrency may report 0 when it cannot tell, and one worker is used then.
    return processors == 0 ? std::size_t{1} : std::size_t{processors};
}

// Computes a keyed 64-bit hash. The input is read as 8-byte little-endian words, each mixed in
// with one round. The leftover bytes and the length's low byte form a final word, and three more
// rounds finish the state.
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes) {
    std::uint64_t v0 = k0 ^ 0x736f6d6570736575ULL;
    std::uint64_t v1 = k1 ^ 0x646f72616e646f6dULL;
    std::uint64_t v2 = k0 ^ 0x6c7967656e657261ULL;
    std::uint64_t v3 = k1 ^ 0x7465646279746573ULL;
    const auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    const auto round = [&] {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    };
    const std::size_t length = bytes.size();
    // whole is the length rounded down to a multiple of 8: 13 bytes give 8 whole bytes and 5 left
    // over.
    const std::size_t whole = length - length % 8;
    for (std::size_t at = 0; at < whole; at += 8) {
        std::uint64_t m = 0;
        for (int i = 7; i >= 0; --i) m = (m << 8) | bytes[at + static_cast<std::size_t>(i)];
        v3 ^= m;
        round();
        v0 ^= m;
    }
    // The length's low byte fills the top byte of the last word, and the leftover bytes fill it
    // from the bottom; 13 bytes put 13 on top and bytes 8 to 12 below.
    std::uint64_t last = static_cast<std::uint64_t>(length & 0xFF) << 56;
    for (std::size_t i = 0; i < length % 8; ++i) last |= static_cast<std::uint64_t>(bytes[whole + i]) << (8 * i);
    v3 ^= last;
    round();
    v0 ^= last;
    v2 ^= 0xFF;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}

// Shuffles in place with a Fisher-Yates walk. The seed is chained through the hash, and each step
// mixes in a value derived from the names. The same seed and the same names in the same order
// therefore always give the same result.
void shuffle_cases(std::uint64_t seed, std::vector<TestCase>& cases) {
    const auto append_u64 = [](std::vector<std::uint8_t>& bytes, std::uint64_t value) {
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const auto hash = [](const std::vector<std::uint8_t>& bytes) { return siphash13(0, 0, bytes); };

    std::vector<std::uint8_t> names;
    // The names are framed with the case count, a fixed prefix and a trailing marker byte per
    // name, so the derived value depends on both the names and their order.
    append_u64(names, cases.size());
    for (const TestCase& test_case : cases) {
        append_u64(names, 2);
        names.insert(names.end(), test_case.name.begin(), test_case.name.end());
        names.push_back(0xFF);
        append_u64(names, 0);
    }
    const std::uint64_t extra = hash(names);

    std::uint64_t state = seed;
    const std::size_t n = cases.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<std::uint8_t> pair;
        append_u64(pair, state);
        append_u64(pair, extra);
        state = hash(pair);
        // j lies in [i, n): with n = 5 and i = 3, state % 2 picks index 3 or 4. n - i is never
        // zero inside the loop.
        const std::size_t j = i + static_cast<std::size_t>(state % (n - i));
        std::swap(cases[i], cases[j]);
    }
}

// Showing help returns status 0. A command-line error is printed as an error line and returns the
// failure status before any case runs.
int run_tests(std::span<const TestCase> registry, std::span<const std::string> args, RunHooks& hooks) {
    const auto parsed = parse_command_line(args, hooks.environment, hooks.standard_output());
    if (std::holds_alternative<HelpShown>(parsed)) return 0;
    if (const auto* error = std::get_if<CommandLineError>(&parsed)) {
        hooks.error_line("error: " + error->text);
        return failure_exit_status;
    }
    return run_with_options(registry, std::get<RunOptions>(parsed), hooks);
}

int run_with_options(std::span<const TestCase> registry, const RunOptions& options, RunHooks& hooks) {
    // Turns any I/O error from a listing or a run into an error line and the failure status.
    const auto io_error_line = [&](std::error_code error) {
        hooks.error_line("error: io error when listing tests: " + render_error(error));
        return failure_exit_status;
    };

    if (options.list) {
        if (const auto error = run_listing(registry, options, hooks)) return io_error_line(error);
        return 0;
    }

    // An explicit worker count takes precedence; otherwise the setting or the processor count is
    // used. A bad setting stops the run before the suite is prepared.
    std::size_t worker_count = 0;
    if (options.worker_count) {
        worker_count = *options.worker_count;
    } else {
        auto count = default_worker_count(hooks.environment);
        if (auto* message = std::get_if<std::string>(&count)) {
            hooks.error_line("error: " + *message);
            return failure_exit_status;
        }
        worker_count = std::get<std::size_t>(count);
    }

    // prepare runs once, before any case. A message from it stops the run, and finished is then
    // never called.
    if (hooks.suite.prepare) {
        if (const auto message = hooks.suite.prepare(hooks.environment)) {
            hooks.error_line("error: " + *message);
            return failure_exit_status;
        }
    }

    std::optional<CaptureStreams> capture_streams;
    std::optional<FailureHook> failure_hook;
    // The capture and the terminate hook are installed only when output is captured. The hook is
    // removed right after the run, before finished runs, while the capture streams last until the
    // function returns.
    if (!options.capture_off) {
        failure_hook.emplace();
        capture_streams.emplace();
    }
    SuiteRun run(registry, options, hooks, worker_count);
    const auto result = run.run();
    failure_hook.reset();
    // finished runs after the run whether it succeeded, failed, hit an I/O error or could not
    // start a thread.
    if (hooks.suite.finished) hooks.suite.finished();
    if (const auto* error = std::get_if<std::error_code>(&result)) return io_error_line(*error);
    if (const auto* failure = std::get_if<SpawnFailure>(&result)) {
        hooks.error_line("error: " + failure->message);
        return failure_exit_status;
    }
    return std::get<bool>(result) ? 0 : failure_exit_status;
}

void run_harness(std::span<const TestCase> registry, int argc, char** argv, const SuiteHooks& suite) {
    const std::vector<std::string> args = platform::process_arguments(argc, argv);
    // out lives until run_harness returns, which keeps valid the reference that the
    // standard_output hook gives the parser.
    const auto out = make_stdout_sink();
    RunHooks hooks;
    hooks.suite = suite;
    hooks.standard_output = [&]() -> OutputSink& { return *out; };
    hooks.error_line = [](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    };
    // A zero status returns normally, so static destructors run. A nonzero status flushes both
    // streams and ends with _Exit, which skips those destructors.
    const int status = run_tests(registry, args, hooks);
    std::fflush(stdout);
    if (status != 0) {
        std::fflush(stderr);
        // Cases that fail-fast left running must not race the process's static destructors.
        std::_Exit(status);
    }
}

}  // namespace harness
