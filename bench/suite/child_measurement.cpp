/*
 * Runs the program again as `program --measure <what>` through harness::run_command and parses the
 * seconds and peak bytes it prints on standard output.
 */
#include "bench/suite/child_measurement.h"

#include <sstream>

#include "harness/process.h"
#include "harness/text.h"

namespace golden_live::bench {

std::optional<ChildMeasurement> measure_in_child(const std::filesystem::path& program, const std::string& what) {
    harness::Command request;
    request.program = program;
    request.arguments = {program.string(), "--measure", what};
    auto result = harness::run_command(request);
    // A failed start or any exit other than 0 gives nothing, whatever was printed.
    if (!result || result->status != harness::ExitStatus::exited(0)) return std::nullopt;
    ChildMeasurement measurement;
    std::istringstream line{std::string(harness::as_chars(result->stdout_bytes))};
    if (!(line >> measurement.seconds >> measurement.peak)) return std::nullopt;
    return measurement;
}

}  // namespace golden_live::bench
