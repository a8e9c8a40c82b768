// The seven `live` sub-commands of the tool and the command line that chooses among them,
// `kro live <COMMAND> ...`, run against an environment that main() fills from the real system
// and tests fill by hand.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>

#include "kro_stand_in/process_liveness.h"
#include "kro_stand_in/utc_time.h"

namespace kro {

constexpr int exit_success = 0;
constexpr int exit_failure = 1;  // the command was understood but refused or failed
constexpr int exit_usage = 2;    // the command line itself is wrong

struct ToolEnvironment {
    // The state directory: ZRK_HOME, else <HOME>/.zrk; nothing when neither is known.
    std::optional<std::filesystem::path> state_directory;
    // Where the picker looks for the repo's `.claude/LIVE_AGENT_IDS.json`.
    std::filesystem::path working_directory;
    std::function<UtcSeconds()> now;
    ProcessProbe is_running;
    std::function<void(std::chrono::seconds)> sleep_for;
};

// Runs the command line without the program name; writes results to `out`, notices and errors
// to `err`, and returns the exit status.
int run_kro(std::span<const std::string> arguments, const ToolEnvironment& environment, std::ostream& out,
            std::ostream& err);

}  // namespace kro
