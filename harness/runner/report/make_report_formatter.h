// The factory of the four report writers.
#pragma once

#include <memory>

#include "harness/console/console_output.h"
#include "harness/report/report_formatter.h"

namespace harness {

// One writer per run for the format; the output outlives the writer.
std::unique_ptr<ReportFormatter> make_report_formatter(ReportFormat format, ConsoleOutput& output,
                                                       const ReportSettings& settings);

}  // namespace harness
