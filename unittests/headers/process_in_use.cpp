// harness/process.h alone: a command, the runner, and the command's text in a failure message.
#include "harness/process.h"

#include "headers_in_use.h"

std::string process_in_use() {
    harness::Command command;
    command.program = "/bin/kro";
    command.arguments = {"/bin/kro", "a b", ""};
    harness::Expected<harness::CommandResult> (*run)(const harness::Command&) = &harness::run_command;
    return harness::command_text(command.arguments) + (run != nullptr ? " runs" : "");
}
