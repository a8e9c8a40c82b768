// A suite built on the library's public headers alone, as another project's would be, for the
// interrupt test of the toolkit: its one case makes a temporary directory registered for the
// clean-up, leaves a file in it, and runs the program that TOOLKIT_SUITE_PROGRAM names (with the
// argument "live") in it to its end.
#include <cstdlib>
#include <fstream>
#include <optional>

#include "harness/extend/cleanup.h"
#include "harness/harness.h"
#include "harness/process.h"
#include "harness/temp_directory.h"

namespace {

harness::BodyResult runs_a_program_in_a_temporary_directory() {
    harness::TempDirectoryResult made;
    {
        const harness::CleanupHold hold = harness::hold_cleanup();
        made = harness::create_private_temp_directory("toolkit_suite.");
        if (!made.error) harness::register_directory(hold, made.path);
    }
    harness::expect_ok(made.error);
    std::ofstream(made.path / "left_by_the_case") << "a file for the clean-up to remove\n";

    const char* program = std::getenv("TOOLKIT_SUITE_PROGRAM");
    harness::check(program != nullptr, "TOOLKIT_SUITE_PROGRAM should name the program to run");
    harness::Command command;
    command.program = program;
    command.arguments = {program, "live"};
    command.working_directory = made.path;
    const harness::CommandResult result = harness::expect(harness::run_command(command), "running the program");

    harness::remove_tree(made.path);
    harness::unregister_directory(made.path);
    harness::check_eq(result.status, harness::ExitStatus::exited(0), "exit status");
    return std::nullopt;
}

const harness::TestCase registry[] = {
    harness::case_here("runs_a_program_in_a_temporary_directory", runs_a_program_in_a_temporary_directory),
};

}  // namespace

int main(int argc, char** argv) {
    harness::SuiteHooks suite;
    suite.settings_prefix = "TOOLKIT_SUITE_";
    harness::run_harness(registry, argc, argv, suite);
    return 0;
}
