/*
 * Writes the --logfile lines. log_line builds each finished case's line: the outcome text, a
 * space, the case name, and optionally the time. LogFileSink puts a C stdio file behind the
 * OutputSink interface. open_log_report creates the file and stacks the sink, a PlainOutput and
 * the LogReport. Each event handler writes one line with put_plain, which flushes.
 */
#include "runner/report/log_report.h"

#include <cstdio>

#include "harness/error.h"
#include "harness/text.h"
#include "platform/system.h"
#include "runner/console/output_sink.h"
#include "runner/report/benchmark_summary.h"

namespace harness {

std::string log_line(const TestCase& test_case, const CaseOutcome& outcome, std::optional<Duration> exec_time) {
    std::string line;
    switch (outcome.kind) {
        case OutcomeKind::Ok: line = "ok"; break;
        case OutcomeKind::Failed: line = "failed"; break;
        case OutcomeKind::FailedWithMessage: line = "failed: " + outcome.message; break;
        case OutcomeKind::Ignored:
            // For example, a case ignored with the message "slow" logs "ignored: slow", and one
            // without a message logs just "ignored".
            line = test_case.ignore_message ? "ignored: " + std::string(*test_case.ignore_message) : "ignored";
            break;
        case OutcomeKind::TimeLimitExceeded: line = "failed (time limit exceeded)"; break;
        case OutcomeKind::Measured: line = benchmark_summary(outcome.summary); break;
    }
    line += ' ';
    line += test_case.name;
    if (exec_time) {
        // Only present times add a suffix: the seconds to three decimals in angle brackets with an
        // "s", after the name.
        line += " <" + fixed_decimals(std::chrono::duration<double>(*exec_time).count(), 3) + "s>";
    }
    return line;
}

namespace {

// The log file through C stdio; a write error is the system's error code.
class LogFileSink final : public OutputSink {
public:
    explicit LogFileSink(std::FILE* file) : file_(file) {}
    LogFileSink(const LogFileSink&) = delete;
    LogFileSink& operator=(const LogFileSink&) = delete;
    // The sink owns the FILE and closes it. Copying is deleted so the file is closed only once.
    ~LogFileSink() override { std::fclose(file_); }

    std::error_code write(std::string_view bytes) override {
        // The runtime error code is cleared first, so any code read after a failed call belongs to
        // that call.
        platform::clear_runtime_error();
        // A short write counts as a failure.
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return take_error();
        return {};
    }

    std::error_code flush() override {
        platform::clear_runtime_error();
        if (std::fflush(file_) != 0) return take_error();
        return {};
    }

private:
    static std::error_code take_error() {
        const int code = platform::runtime_error_code();
        // A failure that left no system error code becomes WriteZero, so the returned code is
        // never empty.
        return code != 0 ? os_error(code) : make_error_code(HarnessErrc::WriteZero);
    }

    std::FILE* file_;
};

}  // namespace

Expected<std::unique_ptr<LogReport>> open_log_report(const std::string& path) {
    auto file = platform::create_file(path);
    // The creation error is returned unchanged, and no writer is made.
    if (!file) return file.error();
    // The file handle passes to the sink, the sink to the PlainOutput, and that output to the
    // LogReport, which owns it.
    return std::make_unique<LogReport>(std::make_unique<PlainOutput>(std::make_unique<LogFileSink>(*file)));
}

void LogReport::on_case_discovered(const TestCase& test_case, std::string_view kind_word) {
    // A listing line is the kind word, a space and the name, for example "test a::b".
    output().put_plain(std::string(kind_word) + " " + std::string(test_case.name) + "\n");
}

void LogReport::on_case_finished(const CompletedCase& finished) {
    output().put_plain(log_line(finished.test_case, finished.outcome, finished.exec_time) + "\n");
}

}  // namespace harness
