// The pieces that the pretty and terse reports share: the run header, case heads, the
// long-running warning, output sections, the summary line and listing lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "runner/outcome.h"
#include "runner/report/report_output.h"

namespace harness {

// Pieces shared by the pretty and terse reports. Each writes through put_plain / put_coloured, so
// every text is flushed as it is written.
namespace console_report {

// "\nrunning {n} test(s)[ (shuffle seed: {s})]\n".
void write_run_header(ReportOutput& output, std::size_t count, std::optional<std::uint64_t> seed);
// "test {name} ... " or "test {name} - {annotation} ... ", the name padded to alignment_width
// for entries whose names are padded.
void write_case_head(ReportOutput& output, const TestCase& test_case, std::size_t alignment_width);
// "test {name} has been running for over {whole seconds of after} seconds\n".
void write_long_running_warning(ReportOutput& output, const TestCase& test_case, Duration after);
// The header, the "---- {name} stdout ----" blocks in list order (the output, then the
// "note: " line of a failure message), the header again and the names sorted by bytes.
void write_output_section(ReportOutput& output, std::string_view label, const std::vector<CaseOutput>& entries);
// "\ntest result: ok|FAILED. {counts}[; finished in {time}]\n\n".
void write_summary(ReportOutput& output, const RunTally& tally);
// "{name}: {kind}\n".
void write_listing_line(ReportOutput& output, const TestCase& test_case, std::string_view kind_word);

}  // namespace console_report

}  // namespace harness
