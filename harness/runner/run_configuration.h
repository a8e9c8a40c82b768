// Reads a run's configuration (run_options.h) once, before anything runs: the options of the
// command line (read with their own settings by parse_command_line, command_line.h), then every
// row's settings read when the run starts (option_table.h).
#pragma once

#include "harness/error.h"
#include "harness/expected.h"
#include "harness/settings.h"
#include "runner/run_options.h"

namespace harness {

// The command line's options completed by every row's settings read at the start of a run, in
// table order (option_table.h); or the error of the first invalid setting.
Expected<RunConfiguration> read_run_configuration(const RunOptions& options, const settings::Source& environment);

}  // namespace harness
