// The process entry of a suite: the command line of the process, standard output and standard
// error for the run loop, and the exit status.
#include <cstdio>
#include <cstdlib>

#include "harness/extend/cleanup.h"
#include "harness/extend/interrupt.h"
#include "harness/harness.h"
#include "platform/system.h"
#include "runner/run_loop.h"

namespace harness {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    return platform::process_arguments(argc, argv);
}

void run_harness(std::span<const TestCase> registry, int argc, char** argv, const SuiteHooks& suite) {
    run_harness(registry, command_line_arguments(argc, argv), suite);
}

void run_harness(std::span<const TestCase> registry, std::span<const std::string> args, const SuiteHooks& suite) {
    const auto out = make_stdout_sink();
    RunHooks hooks;
    hooks.suite = suite;
    hooks.interrupts = {install_interrupt_cleanup, clean_up_before_exit, hand_back_interrupts};
    hooks.standard_output = [&]() -> OutputSink& { return *out; };
    hooks.error_line = [](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    };
    const int status = run_tests(registry, args, hooks);
    std::fflush(stdout);
    if (status != 0) {
        std::fflush(stderr);
        // Cases that fail-fast left running must not race the process's static destructors.
        std::_Exit(status);
    }
}

}  // namespace harness
