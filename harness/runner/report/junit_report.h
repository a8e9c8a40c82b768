// The JUnit writer: one cumulative writer (cumulative_report.h) with two outputs. On the console
// it is the --format junit report: the declaration when the suite starts, then the collected
// results as one single-line document when it ends. As the JUnit file beside any report it writes
// the file's document (junit_file.h) whole when the run ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "runner/console/console_output.h"
#include "runner/report/cumulative_report.h"
#include "runner/report/junit_file.h"
#include "runner/report/report_output.h"
#include "runner/runner_settings.h"

namespace harness {

// Where the JUnit file goes, the setting that named it, and what its document names.
struct JunitFileTarget {
    PathSetting file;
    JunitFileHeading heading;
};

class JunitReport final : public CumulativeReport {
public:
    // The --format junit report on `output`, which outlives the writer. Only show_output of the
    // settings is read: no colour, and every testcase carries its time (0 without time
    // reporting). Listing never reaches this writer: the pretty writer lists for this format.
    JunitReport(ConsoleOutput& output, const ReportSettings& settings)
        : console_(std::in_place, output), show_output_(settings.show_output) {}
    // The JUnit file, replaced in one step when the run ends (file_io.h's replace_file, whose
    // temporary file an interrupt's clean-up removes). Writes nothing before then.
    explicit JunitReport(JunitFileTarget file) : file_(std::move(file)) {}

    // The console's first write error, or the file's; the file's error has its own message,
    // which names the file and the setting.
    [[nodiscard]] std::error_code error() const override;
    [[nodiscard]] std::string error_message() const override { return file_error_message_; }

private:
    // The console writes the XML declaration; the file nothing.
    void on_run_started(std::size_t count, std::optional<std::uint64_t> seed) override;
    // The console writes the rest of its document in pieces: the root and testsuite start tags,
    // each testcase, then the end. The file gets its whole document.
    void on_run_ended(const RunTally& tally, std::span<const CompletedCase> cases) override;

    void write_console_document(const RunTally& tally, std::span<const CompletedCase> cases);
    void write_file(const RunTally& tally, std::span<const CompletedCase> cases);

    std::optional<ReportOutput> console_;  // for --format junit
    bool show_output_ = false;
    std::optional<JunitFileTarget> file_;  // for the JUnit file
    std::error_code file_error_;
    std::string file_error_message_;
};

}  // namespace harness
