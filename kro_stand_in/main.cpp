// The stand-in tool's entry: fills the environment from the real system and runs the command line.
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "kro_stand_in/live_commands.h"
#include "kro_stand_in/process_arguments.h"
#include "kro_stand_in/process_liveness.h"
#include "kro_stand_in/standard_streams.h"

namespace {

// An empty variable is treated as unset, so `ZRK_HOME=` falls through to the home directory.
std::optional<std::string> nonempty_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// ZRK_HOME is used as given; otherwise the first non-empty of HOME and USERPROFILE, with `.zrk`
// appended.
std::optional<std::filesystem::path> find_state_directory() {
    if (auto zrk_home = nonempty_variable("ZRK_HOME")) return std::filesystem::path(*zrk_home);
    for (const char* home_variable : {"HOME", "USERPROFILE"}) {
        if (auto home = nonempty_variable(home_variable)) return std::filesystem::path(*home) / ".zrk";
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    kro::use_binary_standard_streams();
    try {
        const std::vector<std::string> arguments = kro::command_arguments(argc, argv);
        // The members tests fill by hand: the clock is floored to whole seconds to fit UtcSeconds,
        // and sleeping blocks this thread.
        const kro::ToolEnvironment environment{
            .state_directory = find_state_directory(),
            .working_directory = std::filesystem::current_path(),
            .now = [] { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); },
            .is_running = kro::process_is_running,
            .sleep_for = [](std::chrono::seconds duration) { std::this_thread::sleep_for(duration); },
        };
        const int status = kro::run_kro(arguments, environment, std::cout, std::cerr);
        // Flushing first makes a failed write show in the stream state before it is checked.
        std::cout.flush();
        // Output that could not be written is a failure even when the command itself succeeded.
        if (!std::cout) return kro::exit_failure;
        return status;
    } catch (const std::exception& error) {
        std::cerr << "error: " << error.what() << '\n';
        return kro::exit_failure;
    }
}
