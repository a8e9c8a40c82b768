// The pieces that the pretty and terse reports share: the run header, case heads, the
// long-running warning, output sections, the summary line and listing lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "harness/console/console_output.h"
#include "harness/outcome.h"

namespace harness {

// Pieces shared by the pretty and terse reports. Each writes through put_plain / put_coloured
// and returns the first I/O error, writing nothing more after it.
namespace console_report {

// "\nrunning {n} test(s)[ (shuffle seed: {s})]\n".
[[nodiscard]] std::error_code write_run_header(ConsoleOutput& output, std::size_t count,
                                               std::optional<std::uint64_t> seed);
// "test {name} ... " or "test {name} - {annotation} ... ", the name padded to alignment_width
// for entries whose names are padded.
[[nodiscard]] std::error_code write_case_head(ConsoleOutput& output, const TestCase& test_case,
                                              std::size_t alignment_width);
// "test {name} has been running for over {whole seconds of after} seconds\n".
[[nodiscard]] std::error_code write_long_running_warning(ConsoleOutput& output, const TestCase& test_case,
                                                         Duration after);
// The header, the "---- {name} stdout ----" blocks in list order (the output, then the
// "note: " line of a failure message), the header again and the names sorted by bytes.
[[nodiscard]] std::error_code write_output_section(ConsoleOutput& output, std::string_view label,
                                                   const std::vector<CaseOutput>& entries);
// "\ntest result: ok|FAILED. {counts}[; finished in {time}]\n\n".
[[nodiscard]] std::error_code write_summary(ConsoleOutput& output, const RunTally& tally);
// "{name}: {kind}\n".
[[nodiscard]] std::error_code write_listing_line(ConsoleOutput& output, const TestCase& test_case,
                                                 std::string_view kind_word);

}  // namespace console_report

}  // namespace harness
