/*
 * Runs one case body and turns however it ended into a CompletedCase. execute_case sets up a
 * capture buffer and renames the thread after the case, then calls the body by its kind through
 * std::visit. Every way out (a returned message, a CaseFailure, a standard exception, any other
 * thrown value) goes through one report lambda, which prints the failure and keeps its text. The
 * elapsed time and the failure are then classified, and the thread's previous name is restored
 * before the result is returned.
 */
#include "runner/case_runner.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>
#include <typeinfo>
#include <variant>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

#include "harness/bencher.h"
#include "harness/checks.h"
#include "harness/extend/capture_streams.h"
#include "harness/output_capture.h"
#include "platform/system.h"
#include "runner/case_list_entry.h"
#include "toolkit/failure_report.h"

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

// The demangled name of the type in flight, for a body that threw something that is not an
// exception.
std::string thrown_type_name() {
#if __has_include(<cxxabi.h>)
    // __cxa_current_exception_type gives a type only while an exception is being handled, so this
    // is called from inside a catch block; with none it is null and the fixed text is returned.
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
        int status = 0;
        // __cxa_demangle allocates its result with malloc; on a nonzero status the mangled name is
        // kept, and free of a null pointer does nothing.
        char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        std::string name = status == 0 && demangled != nullptr ? demangled : type->name();
        std::free(demangled);
        return name;
    }
#endif
    return "unknown type";
}

// Whether a failed check of this case is reported at the case's own position: a case made at run
// time from data (case_list.h) points at its row, not at the check in the suite's code, unless the
// check names a place in that same file itself (golden_cli's line of a transcript).
bool at_data(const TestCase& test_case, const SourceLocation& check) {
    // A listed case without a source path has no row to point at, so the check's own position is
    // used.
    return made_by_case_list(test_case) && !test_case.source_path.empty() &&
           std::string_view(check.file_name()) != test_case.source_path;
}

}  // namespace

CompletedCase execute_case(std::size_t sequence, const TestCase& test_case, const RunOptions& options, bool measure) {
    // With capture off the buffer is null and the result's output is an empty string.
    const auto buffer = options.capture_off ? nullptr : std::make_shared<CaptureBuffer>();
    const ScopedCapture capture(buffer);
    const std::string_view previous_name = current_thread_name();
    // The old name is put back near the end, after every exception from the body has been caught.
    set_current_thread_name(test_case.name);

    const auto case_position = [&] {
        return render_position(test_case.source_path, test_case.start_line, test_case.start_col);
    };
    std::optional<CaseFailureText> failure_text;
    const auto report = [&](std::string_view position, std::string_view message, std::string_view backtrace) {
        // A backtrace is taken here only when the failure brought none and one was asked for; a
        // CaseFailure's own backtrace is used as it is.
        const std::string taken =
            backtrace.empty() && backtrace_requested() ? platform::capture_backtrace() : std::string();
        std::string text = failure_report(test_case.name, platform::current_thread_id(), position, message,
                                          backtrace.empty() ? taken : backtrace);
        eprint(text);
        // The short text is the message up to its first newline, e.g. "expected 3\ngot 4" keeps
        // "expected 3"; the full report text is kept beside it.
        failure_text = CaseFailureText{std::string(message.substr(0, message.find('\n'))), std::move(text)};
    };

    const auto start = Clock::now();
    std::optional<FailurePayload> failure;
    std::optional<BenchSummary> summary;
    try {
        const BodyResult result = std::visit(
            [&](auto body) -> BodyResult {
                if constexpr (std::is_same_v<decltype(body), TestFn>) {
                    return body();
                } else if constexpr (std::is_same_v<decltype(body), BoundFn>) {
                    return body.call(body.data);
                } else {
                    // The summary is taken even when the body then returns a failure; it is used
                    // below only for an Ok outcome.
                    Bencher bencher(measure);
                    BodyResult bench_result = body(bencher);
                    summary = bencher.summary();
                    return bench_result;
                }
            },
            test_case.body);
        // A body can report failure by returning a message instead of throwing; that failure is
        // shown at the case's own position.
        if (result) {
            report(case_position(), *result, {});
            failure = FailurePayload{true, *result};
        }
    } catch (const CaseFailure& stop) {
        report(at_data(test_case, stop.location()) ? case_position() : render_position(stop.location()), stop.message(),
               stop.backtrace());
        failure = FailurePayload{true, stop.message()};
    } catch (const std::exception& error) {
        report(case_position(), error.what(), {});
        failure = FailurePayload{true, error.what()};
    } catch (...) {
        const std::string type = thrown_type_name();
        report(case_position(), "a value of type `" + type + "` was thrown", {});
        // For a thrown value that is no exception, the payload carries the type name, with its
        // first field false unlike the other three paths.
        failure = FailurePayload{false, type};
    }
    const Duration elapsed = std::chrono::duration_cast<Duration>(Clock::now() - start);

    std::optional<Duration> exec_time;
    // exec_time stays empty unless time limits are on, so neither classify_outcome nor the result
    // sees a time then, while `elapsed` is returned either way.
    if (options.time_limits) exec_time = elapsed;
    CaseOutcome outcome = classify_outcome(test_case, failure, options.time_limits, exec_time);
    // Benchmark figures replace the outcome only for a measured run that ended Ok; any failure or
    // time-limit verdict wins over them.
    if (measure && outcome.kind == OutcomeKind::Ok && summary) outcome = CaseOutcome::measured(*summary);

    set_current_thread_name(previous_name);
    return CompletedCase{sequence,
                         test_case,
                         std::move(outcome),
                         exec_time,
                         buffer ? buffer->take() : std::string(),
                         elapsed,
                         std::move(failure_text)};
}

}  // namespace harness
