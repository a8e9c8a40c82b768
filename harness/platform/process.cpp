// The steps of running a program on every platform: start it under the clean-up hold, feed its
// input and drain both output pipes on threads of their own within the output bound, wait for it
// up to the time limit, give a process it left behind the grace, end its tree and build the
// result. The system's calls are process_system.h's.
#include "harness/process.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness/platform/process_system.h"
#include "harness/cleanup.h"
#include "harness/text.h"
#include "harness/platform/readers_finished.h"
#include "harness/platform/run_deadline.h"
#include "harness/platform/stream_collector.h"
#include "harness/platform/system.h"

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

namespace {

using Clock = RunDeadline::Clock;

// Reads until the end of the stream, keeping at most `limit` bytes and dropping the rest, so that
// the child never blocks on a full pipe. A read error drops what was kept and closes the pipe.
//
// Reads land in one small buffer that stays in the cache and mapped, and are then copied to the
// collector: reading straight into fresh collector memory takes its page faults inside the read,
// while the kernel holds the pipe and the writing tool waits, and costs more than the copy.
DrainedStream drain(std::unique_ptr<OutputPipe> pipe, std::size_t limit) {
    constexpr std::size_t buffer_size = std::size_t{1} << 16;
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(buffer_size);
    StreamCollector collector(limit);
    for (;;) {
        const auto count = pipe->read({buffer.get(), buffer_size});
        if (!count) {
            collector.clear();
            break;
        }
        if (*count == 0) break;
        collector.append({buffer.get(), *count});
    }
    return collector.finish();
}

// Writes the bytes until they are all taken, the child stops reading them (it exited or closed its
// input) or the pipes are stopped, then closes the pipe: the end of the child's input.
void feed(std::unique_ptr<InputPipe> pipe, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const auto count = pipe->write(bytes);
        if (!count || *count == 0) return;
        bytes = bytes.subspan(*count);
    }
}

}  // namespace

Expected<CommandResult> run_command(const Command& command) {
    const std::unique_ptr<ChildProcess> child = make_child();
    if (const std::error_code error = child->prepare(command)) return error;

    const Clock::time_point started = Clock::now();
    const RunDeadline run(command.time_limit, command.leftover_grace, started);
    ChildPipes pipes;
    {
        const CleanupHold hold = hold_cleanup();
        auto spawned = child->start();
        if (!spawned) return spawned.error();
        pipes = std::move(*spawned);
        register_process_tree(hold, child->tree(), end_process_tree);
    }

    DrainedStream out_bytes;
    DrainedStream err_bytes;
    Error wait_error;
    bool timed_out = false;
    {
        // The input is written while the output is read, so that a child that writes before it
        // has read all of its input never waits for a full pipe that nobody empties.
        std::jthread writer;
        if (pipes.in) {
            const std::string& text = *command.standard_input;
            const std::span input(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            writer = std::jthread([input, pipe = std::move(pipes.in)]() mutable { feed(std::move(pipe), input); });
        }
        ReadersFinished finished(2);
        const std::size_t limit = command.output_limit;
        std::jthread out_reader([&out_bytes, &finished, limit, pipe = std::move(pipes.out)]() mutable {
            out_bytes = drain(std::move(pipe), limit);
            finished.arrive();
        });
        std::jthread err_reader([&err_bytes, &finished, limit, pipe = std::move(pipes.err)]() mutable {
            err_bytes = drain(std::move(pipe), limit);
            finished.arrive();
        });
        const auto exited = child->wait_for_exit(run.deadline());
        if (!exited) {
            wait_error = exited.error();
        } else if (!*exited) {
            timed_out = true;
        } else {
            // Whatever the child left behind may hold the pipes for a grace, within the limit.
            if (!finished.wait_until(run.grace_end(Clock::now()))) timed_out = run.passed(Clock::now());
        }
        end_process_tree(child->tree());
        // The tree is gone and with it its pipe ends; a process that left the tree may still hold
        // them, and is given the same grace before the readers stop. Nobody reads the input now.
        (void)finished.wait_until(Clock::now() + run.leftover_grace());
        child->stop_pipes();
    }  // the writer and both readers are joined here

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
    return result;
}

}  // namespace harness
