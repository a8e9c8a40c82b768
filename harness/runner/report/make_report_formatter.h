// The factory of the four report writers.
#pragma once

#include <memory>

#include "runner/console/console_output.h"
#include "runner/report/report_formatter.h"

namespace harness {

// One writer per run for the format; the output outlives the writer.
std::unique_ptr<ReportFormatter> make_report_formatter(ReportFormat format, ConsoleOutput& output,
                                                       const ReportSettings& settings);

}  // namespace harness
