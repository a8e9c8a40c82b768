/*
 * Copies the command line's options, then lets each option row with a setting reader fill its part
 * from the environment, stopping at the first error.
 */
#include "runner/run_configuration.h"

#include "runner/option_table.h"

namespace harness {

Expected<RunConfiguration> read_run_configuration(const RunOptions& options, const settings::Source& environment) {
    RunConfiguration configuration;
    configuration.options = options;
    for (const OptionRow& row : option_table()) {
        if (row.read_setting == nullptr) continue;
        if (Error error = row.read_setting(row, environment, configuration)) return error;
    }
    return configuration;
}

}  // namespace harness
