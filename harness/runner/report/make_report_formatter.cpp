/*
 * Maps each ReportFormat to its console writer, each sharing the same output and settings. The
 * junit writer reads only show_output from the settings.
 */
#include "runner/report/make_report_formatter.h"

#include "runner/report/json_report.h"
#include "runner/report/junit_report.h"
#include "runner/report/pretty_report.h"
#include "runner/report/terse_report.h"

namespace harness {

std::unique_ptr<ReportFormatter> make_report_formatter(ReportFormat format, ConsoleOutput& output,
                                                       const ReportSettings& settings) {
    switch (format) {
        case ReportFormat::Pretty: return std::make_unique<PrettyReport>(output, settings);
        case ReportFormat::Terse: return std::make_unique<TerseReport>(output, settings);
        case ReportFormat::Json: return std::make_unique<JsonReport>(output, settings);
        case ReportFormat::Junit: return std::make_unique<JunitReport>(output, settings);
    }
    // A format value outside the four enumerators falls back to the pretty report.
    return std::make_unique<PrettyReport>(output, settings);
}

}  // namespace harness
