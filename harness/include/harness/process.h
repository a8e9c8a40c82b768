// Runs one program to completion without a shell: its standard input fed from given bytes, both
// output streams captured, its exit status, a time limit and an output bound. process.cpp
// implements it on every platform, with the system calls in process_posix.cpp and
// process_windows.cpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness/expected.h"
#include "harness/output_budget.h"
#include "harness/text.h"

namespace harness {

// How long the output pipes are still read after the program itself has exited while a process it
// left behind holds them open: time for a helper to finish writing, short enough that a daemon
// left behind does not hold up the run.
inline constexpr std::chrono::seconds default_leftover_grace{1};

struct Command {
    // Used as given: no PATH search, no shell. A relative path is taken relative to the caller's
    // working directory, even when `working_directory` is set.
    std::filesystem::path program;
    // The whole argument list, the program's own name first; passed exactly as given.
    std::vector<std::string> arguments;
    // Set on top of the inherited environment, replacing inherited values of the same name.
    std::vector<std::pair<std::string, std::string>> environment;
    // Names removed from the inherited environment (without regard to case on Windows, as the
    // system compares them); a name also in `environment` is set all the same.
    std::vector<std::string> unset_environment;
    // The program's working directory; the caller's own when absent. The caller's never changes.
    std::optional<std::filesystem::path> working_directory;
    // Bytes written to the program's standard input, which is then closed; none: closed at once.
    // What the program does not read is dropped when it exits.
    std::optional<std::string> standard_input;
    // The most bytes kept of each output stream. A stream that carries more is still read to its
    // end, so that the program never blocks on a full pipe, but none of it is kept.
    std::size_t output_limit = std::numeric_limits<std::size_t>::max();
    // Where the kept bytes of both streams are taken from, a budget that the runs of all cases may
    // share (output_budget.h); a stream that the budget cannot keep fails like one past the output
    // limit. None: only the output limit bounds them.
    std::shared_ptr<OutputBudget> output_budget;
    // The longest the whole run may take, draining the output included; none when absent.
    std::optional<std::chrono::nanoseconds> time_limit;
    // The program's standard error is the pipe of its standard output, so that both keep the order
    // in which it wrote them; stderr_bytes is then empty.
    bool merge_stderr = false;
    // Windows: the last argument goes on the command line as written, inside one pair of double
    // quotes and not escaped, for cmd /c, which reads the rest of its command line itself (it
    // removes the outer quotes) rather than as the C runtime splits it. POSIX ignores it.
    bool last_argument_verbatim = false;
    // How long a process the program left behind may hold the output pipes after it exited.
    std::chrono::nanoseconds leftover_grace = default_leftover_grace;
};

class ExitStatus {
public:
    enum class Kind { Exited, Signalled, ErrorStatus };

    static constexpr ExitStatus exited(std::int32_t code) { return {Kind::Exited, code}; }
    // POSIX: ended by a signal.
    static constexpr ExitStatus signalled(int signal) { return {Kind::Signalled, signal}; }
    // Windows: a status from 0xC0000000 up (a crash, Ctrl-C, TerminateProcess).
    static constexpr ExitStatus error_status(std::uint32_t status) {
        return {Kind::ErrorStatus, static_cast<std::int32_t>(status)};
    }

    Kind kind() const { return kind_; }
    // The exit code, the signal's number, or the status as a signed 32-bit number.
    std::int32_t code() const { return code_; }
    // Whether the program exited on its own with an exit code: kind() is Kind::Exited.
    bool exited() const { return kind_ == Kind::Exited; }
    // "exited with 1", "killed by signal 9 (SIGKILL)", "ended with status 0xC0000005".
    std::string text() const;

    friend bool operator==(const ExitStatus&, const ExitStatus&) = default;

private:
    constexpr ExitStatus(Kind kind, std::int32_t code) : kind_(kind), code_(code) {}
    Kind kind_;
    std::int32_t code_;
};

// How a failed check_eq shows an exit status: its text.
inline std::string render_debug(const ExitStatus& status) { return status.text(); }

struct CommandResult {
    ExitStatus status = ExitStatus::exited(0);
    Bytes stdout_bytes;
    Bytes stderr_bytes;
    // From the start of the program until it was reaped.
    std::chrono::nanoseconds elapsed{};
    // The time limit ran out: the program and every process it started were ended, and the output
    // is what had been read by then.
    bool timed_out = false;
    // The stream carried more than Command::output_limit bytes; its bytes are then empty.
    bool stdout_over_limit = false;
    bool stderr_over_limit = false;
    // The stream's bytes would have passed what Command::output_budget had left; its bytes are
    // then empty (and it is not over the limit).
    bool stdout_over_budget = false;
    bool stderr_over_budget = false;
    // The kept bytes stay taken from Command::output_budget while the result or a copy lives.
    OutputBudgetHold stdout_budget_hold;
    OutputBudgetHold stderr_budget_hold;
};

// Starts the program with its standard input, output and error connected to three new pipes and
// nothing else inherited, in a process tree of its own (on POSIX a session and process group of
// its own, without a controlling terminal; a job object on Windows); writes the standard input
// while both output pipes are drained, so that no pipe ever blocks the run, and waits for the
// program, up to the time limit when there is one (on POSIX all in one poll(2) loop on the calling
// thread). A read error
// leaves that stream empty. Every process that the program started and left running is ended
// before this returns: at once when the pipes have ended, after the leftover grace when such a
// process still holds them, at the time limit in any case. While it runs, the program's tree is
// registered for an interrupt's clean-up (cleanup.h). Fails only when the program cannot be
// started or waited for.
Expected<CommandResult> run_command(const Command& command);

std::uint64_t current_process_id();

// How a failure message names a command: the arguments separated by spaces, each quoted as a text
// literal where it is empty or holds a space, a quote, a backslash or a control character.
std::string command_text(const std::vector<std::string>& arguments);

}  // namespace harness
