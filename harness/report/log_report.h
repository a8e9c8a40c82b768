// The log file of --logfile: one more report writer, fed with the same events as the chosen
// one. It writes one line per listed entry and one per finished case, and flushes each line.
#pragma once

#include <cstdio>
#include <string>

#include "harness/report/report_formatter.h"

namespace harness {

// The log line of a finished case: its outcome word (or benchmark figures), its name, and its
// time when times are measured.
std::string log_line(const TestCase& test_case, const CaseOutcome& outcome, std::optional<Duration> exec_time);

class LogReport final : public ReportFormatter {
public:
    LogReport() = default;
    LogReport(const LogReport&) = delete;
    LogReport& operator=(const LogReport&) = delete;
    ~LogReport() override;

    // Creates or truncates the file; before this succeeds, every event writes nothing.
    [[nodiscard]] std::error_code open(const std::string& path);

    std::error_code on_discovery_started() override { return {}; }
    std::error_code on_case_discovered(const TestCase& test_case, std::string_view kind_word) override;
    std::error_code on_discovery_completed(const DiscoveryCounts&) override { return {}; }
    std::error_code on_suite_started(std::size_t, std::optional<std::uint64_t>) override { return {}; }
    std::error_code on_case_started(const TestCase&) override { return {}; }
    std::error_code on_case_timeout(const TestCase&) override { return {}; }
    std::error_code on_case_finished(const TestCase& test_case, const CaseOutcome& outcome,
                                     std::optional<Duration> exec_time, std::string_view output,
                                     const RunTally& tally) override;
    std::error_code on_suite_finished(const RunTally&) override { return {}; }

private:
    std::error_code write_line(std::string_view line);

    std::FILE* file_ = nullptr;
};

}  // namespace harness
