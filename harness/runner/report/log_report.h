// The log file of --logfile: one more report writer, fed with the same events as the chosen
// one. It writes one line per listed entry and one per finished case, and flushes each line.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "harness/expected.h"
#include "runner/report/report_writer.h"

namespace harness {

// The log line of a finished case: its outcome word (or benchmark figures), its name, and its
// time when times are measured.
std::string log_line(const TestCase& test_case, const CaseOutcome& outcome, std::optional<Duration> exec_time);

class LogReport final : public ReportWriter {
public:
    // Writes to file, which it owns.
    explicit LogReport(std::unique_ptr<ConsoleOutput> file) : ReportWriter(*file), file_(std::move(file)) {}

    void on_case_discovered(const TestCase& test_case, std::string_view kind_word) override;
    void on_case_finished(const CompletedCase& finished) override;

private:
    std::unique_ptr<ConsoleOutput> file_;
};

// The log writer of a new file at path, replacing any file there; the error when the file
// cannot be created.
Expected<std::unique_ptr<LogReport>> open_log_report(const std::string& path);

}  // namespace harness
