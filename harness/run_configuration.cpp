/*
 * Builds a RunConfiguration from the given options. Each option_table row that has a read_setting
 * reader then fills it from the environment. The first message a reader returns stops the loop and
 * is returned in place of the configuration.
 */
#include "harness/run_configuration.h"

#include "harness/option_table.h"

namespace harness {

std::variant<RunConfiguration, std::string> read_run_configuration(const RunOptions& options,
                                                                  const settings::Source& environment) {
    RunConfiguration configuration;
    configuration.options = options;
    for (const OptionRow& row : option_table()) {
        if (row.read_setting == nullptr) continue;
        if (auto message = row.read_setting(row, environment, configuration)) return std::move(*message);
    }
    return configuration;
}

}  // namespace harness
