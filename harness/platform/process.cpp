// The steps of running a program on every platform: start it under the clean-up hold, feed its
// input and drain both output pipes within the output bound while waiting for it up to the time
// limit, give a process it left behind the grace, end its tree and build the result. The system's
// calls, and how the pipes' bytes are moved, are process_system.h's.
#include "harness/process.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness/extend/cleanup.h"
#include "harness/text.h"
#include "platform/process_system.h"
#include "platform/run_deadline.h"
#include "platform/system.h"

namespace harness {

std::uint64_t current_process_id() { return platform::current_process_id(); }

std::string command_text(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        if (!text.empty()) text += ' ';
        const bool plain = !argument.empty() && std::none_of(argument.begin(), argument.end(), [](char c) {
            return c == ' ' || c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        });
        text += plain ? argument : quoted_text(argument);
    }
    return text;
}

std::string ExitStatus::text() const {
    switch (kind_) {
        case Kind::Exited: return "exited with " + std::to_string(code_);
        case Kind::Signalled: {
            std::string text = "killed by signal " + std::to_string(code_);
            if (const std::string name = signal_name(code_); !name.empty()) text += " (" + name + ")";
            return text;
        }
        case Kind::ErrorStatus: break;
    }
    char hex[11];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(code_)));
    return std::string("ended with status ") + hex;
}

using Clock = RunDeadline::Clock;

Expected<CommandResult> run_command(const Command& command) {
    const std::unique_ptr<ChildProcess> child = make_child();
    if (const std::error_code error = child->prepare(command)) return error;

    const Clock::time_point started = Clock::now();
    const RunDeadline run(command.time_limit, command.leftover_grace, started);
    std::unique_ptr<ChildStreams> streams;
    {
        const CleanupHold hold = hold_cleanup();
        auto spawned = child->start();
        if (!spawned) return spawned.error();
        streams = std::move(*spawned);
        register_process_tree(hold, child->tree(), end_process_tree);
    }

    // The input is written while the output is read, so that a child that writes before it has
    // read all of its input never waits for a full pipe that nobody empties.
    Error wait_error = Error::success();
    bool timed_out = false;
    const auto exited = streams->until_exit(run.deadline());
    if (!exited) {
        wait_error = exited.error();
    } else if (!*exited) {
        timed_out = true;
    } else {
        // Whatever the child left behind may hold the pipes for a grace, within the limit.
        if (!streams->until_drained(run.grace_end(Clock::now()))) timed_out = run.passed(Clock::now());
    }
    end_process_tree(child->tree());
    // The tree is gone and with it its pipe ends; a process that left the tree may still hold them,
    // and is given the same grace before the pipes are closed.
    (void)streams->until_drained(Clock::now() + run.leftover_grace());
    auto [out_bytes, err_bytes] = streams->finish();

    unregister_process_tree(child->tree());
    if (wait_error) return wait_error;
    auto status = child->reap();
    if (!status) return status.error();

    CommandResult result;
    result.status = *status;
    result.elapsed = Clock::now() - started;
    result.timed_out = timed_out;
    result.stdout_bytes = std::move(out_bytes.bytes);
    result.stderr_bytes = std::move(err_bytes.bytes);
    result.stdout_over_limit = out_bytes.over_limit;
    result.stderr_over_limit = err_bytes.over_limit;
    result.stdout_over_budget = out_bytes.over_budget;
    result.stderr_over_budget = err_bytes.over_budget;
    result.stdout_budget_hold = std::move(out_bytes.budget_hold);
    result.stderr_budget_hold = std::move(err_bytes.budget_hold);
    return result;
}

}  // namespace harness
