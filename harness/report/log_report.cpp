/*
 * Turns run events into the plain log file's lines. log_line builds the text for a finished case.
 * LogReport writes either a listed entry's kind word and name, or that text, through write_line.
 * write_line adds a newline and flushes after each line, so the file holds every event written so
 * far. All other events write nothing.
 */
#include "harness/report/log_report.h"

#include "harness/error.h"
#include "harness/platform/system.h"
#include "harness/report/benchmark_summary.h"
#include "harness/text.h"

namespace harness {

// The outcome word comes first, then one space and the name. When a time was measured, it follows
// as seconds with three decimals: a passing case "a::b" that took 250 ms gives "ok a::b <0.250s>".
std::string log_line(const TestCase& test_case, const CaseOutcome& outcome, std::optional<Duration> exec_time) {
    std::string line;
    switch (outcome.kind) {
        case OutcomeKind::Ok: line = "ok"; break;
        case OutcomeKind::Failed: line = "failed"; break;
        case OutcomeKind::FailedWithMessage: line = "failed: " + outcome.message; break;
        case OutcomeKind::Ignored:
            line = test_case.ignore_message
                       ? "ignored: " + std::string(*test_case.ignore_message)
                       : "ignored";
            break;
        case OutcomeKind::TimeLimitExceeded: line = "failed (time limit exceeded)"; break;
        // A benchmark's line carries its summary figures in place of an outcome word.
        case OutcomeKind::Measured: line = benchmark_summary(outcome.summary); break;
    }
    line += ' ';
    line += test_case.name;
    if (exec_time) {
        line += " <" + fixed_decimals(std::chrono::duration<double>(*exec_time).count(), 3) +
                "s>";
    }
    return line;
}

LogReport::~LogReport() {
    if (file_ != nullptr) std::fclose(file_);
}

std::error_code LogReport::open(const std::string& path) {
    auto file = platform::create_file(path);
    if (!file) return file.error();
    file_ = *file;
    return {};
}

std::error_code LogReport::on_case_discovered(const TestCase& test_case, std::string_view kind_word) {
    return write_line(std::string(kind_word) + " " + std::string(test_case.name));
}

std::error_code LogReport::on_case_finished(const TestCase& test_case, const CaseOutcome& outcome,
                                            std::optional<Duration> exec_time, std::string_view,
                                            const RunTally&) {
    return write_line(log_line(test_case, outcome, exec_time));
}

std::error_code LogReport::write_line(std::string_view line) {
    // Before open succeeds there is no file, so every write counts as a success.
    if (file_ == nullptr) return {};
    // The error indicator is cleared first, so a code read after a failed write belongs to this
    // write. If no code was set, the failure is reported as WriteZero.
    platform::clear_runtime_error();
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fputc('\n', file_) == EOF ||
        std::fflush(file_) != 0) {
        const int code = platform::runtime_error_code();
        return code != 0 ? os_error(code) : make_error_code(HarnessErrc::WriteZero);
    }
    return {};
}

}  // namespace harness
