/*
 * Parses `kro <COMMAND>` and `kro live <COMMAND> ...`, finds the sub-command in a name table and
 * runs it with an Invocation that bundles the remaining arguments, the environment and both output
 * streams. The commands read session directories and live-context files under the state directory,
 * and the repo's agent registry; the clock, process checks and sleeping go through
 * ToolEnvironment. Results go to `out`, notices and errors to `err`. Exit status 2 means the
 * command line is wrong, 1 a refused or failed command. pick-spec turns the registry and the
 * session states into one JSON answer.
 */
#include "kro_stand_in/live_commands.h"

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kro_stand_in/agent_id.h"
#include "kro_stand_in/agent_registry.h"
#include "kro_stand_in/kro_error.h"
#include "kro_stand_in/live_session.h"
#include "kro_stand_in/pick_spec.h"
#include "kro_stand_in/pulse.h"
#include "kro_stand_in/state_paths.h"
#include "kro_stand_in/text_file.h"

namespace kro {

namespace fs = std::filesystem;

namespace {

using Arguments = std::span<const std::string>;

// Holds references into the caller's objects, so an Invocation lives only for one command run.
struct Invocation {
    Arguments arguments;  // after the sub-command word
    const ToolEnvironment& environment;
    std::ostream& out;
    std::ostream& err;
};

constexpr std::string_view kro_usage =
    "Usage: kro <COMMAND>\n"
    "\n"
    "Commands:\n"
    "  live  Work with live agents\n";

constexpr std::string_view live_usage =
    "Usage: kro live <COMMAND>\n"
    "\n"
    "Commands:\n"
    "  list [--all]                List live sessions; --all includes offline ones\n"
    "  list-psyches                List tracked agents\n"
    "  pulse-wait <SECONDS>        Wait for the next pulse of a period of 60 to 86400 seconds\n"
    "  psyche-download <ID>        Print an agent's live context\n"
    "  clear-psyche <ID>           Remove an agent's live context\n"
    "  fork <SRC> <NEW>            Start agent NEW from the live context of agent SRC\n"
    "  pick-spec [--resolve <ID>]  Print the agent picker's answer for this repo as JSON\n";

// Shown after any id that AgentId::parse refused.
constexpr std::string_view invalid_id_reason = "an agent id holds 1 to 64 letters, digits, '-' and '_'";

bool is_help(std::string_view word) { return word == "-h" || word == "--help" || word == "help"; }

// Every usage error prints "error: <message>", a blank line and the usage text, and gives status 2
// rather than 1, so a wrong command line can be told apart from a failed command.
int usage_error(std::ostream& err, std::string_view message, std::string_view usage) {
    err << "error: " << message << "\n\n" << usage;
    return exit_usage;
}

int command_usage_error(const Invocation& call, std::string_view command_usage) {
    return usage_error(call.err, "wrong arguments", command_usage);
}

std::string describe(std::error_code error) { return error.message(); }

int no_state_directory(const Invocation& call) {
    call.err << "error: no state directory: set ZRK_HOME or HOME\n";
    return exit_failure;
}

// The state directory, or an error on `err` when the environment names none.
std::optional<fs::path> state_directory(const Invocation& call) {
    // The refusal is printed here as a side effect, so callers only test the optional and return
    // exit_failure without printing again.
    if (!call.environment.state_directory) no_state_directory(call);
    return call.environment.state_directory;
}

// Session directories under the state directory, by id. Entries whose names are not plain
// identifiers are not sessions of this tool and are left alone.
std::vector<AgentId> session_ids(const fs::path& state, std::error_code& error) {
    std::vector<AgentId> ids;
    const auto directory = sessions_directory(state);
    // A missing sessions directory means no sessions, not a failure; clearing the error keeps the
    // caller from reporting it.
    if (!fs::exists(fs::symlink_status(directory, error))) {
        error.clear();
        return ids;
    }
    // The loop stops at the first iteration error, which stays in `error` for the caller; ids
    // gathered so far are still returned.
    for (fs::directory_iterator entry(directory, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code kind_error;
        // Plain files and entries whose type cannot be read are skipped; their error is kept apart
        // so it does not end the scan.
        if (!entry->is_directory(kind_error)) continue;
        if (auto id = AgentId::parse(entry->path().filename().string())) ids.push_back(std::move(*id));
    }
    // Sorted so the listing has a stable order whatever order the directory yields.
    std::sort(ids.begin(), ids.end());
    return ids;
}

int run_list(const Invocation& call) {
    constexpr std::string_view usage = "Usage: kro live list [--all]\n";
    bool include_offline = false;
    // Any argument other than --all is a usage error; --all may be repeated.
    for (const auto& argument : call.arguments) {
        if (argument != "--all") return command_usage_error(call, usage);
        include_offline = true;
    }
    const auto state = state_directory(call);
    if (!state) return exit_failure;

    std::error_code error;
    const auto ids = session_ids(*state, error);
    if (error) {
        call.err << "error: cannot read " << sessions_directory(*state).string() << ": " << describe(error) << '\n';
        return exit_failure;
    }
    // The header is printed even when no row follows.
    call.out << "ID\tSTATE\tPID\tSTARTED\n";
    std::size_t online_count = 0;
    for (const auto& id : ids) {
        const auto session = read_live_session(session_directory(*state, id), call.environment.is_running);
        // Counted before the filter, so with --all the count still covers only online sessions.
        if (session.online) ++online_count;
        if (!session.online && !include_offline) continue;
        // PID and STARTED fall back to "-" when the session record lacks them.
        call.out << id.text() << '\t' << (session.online ? "online" : "offline") << '\t'
                 << (session.pid ? std::to_string(*session.pid) : "-") << '\t' << session.started.value_or("-") << '\n';
    }
    // Example: without --all and no online session the hint goes to err; with --all, "No live
    // agents." appears only when there are no session directories at all, since otherwise offline
    // rows were printed.
    if (online_count == 0) {
        if (!include_offline) {
            call.err << "No online live agents. Pass --all to include offline.\n";
        } else if (ids.empty()) {
            call.err << "No live agents.\n";
        }
    }
    return exit_success;
}

int run_list_psyches(const Invocation& call) {
    if (!call.arguments.empty()) return command_usage_error(call, "Usage: kro live list-psyches\n");
    const auto state = state_directory(call);
    if (!state) return exit_failure;

    const auto directory = tracked_agents_directory(*state);
    std::error_code error;
    std::vector<AgentId> ids;
    // As in session_ids, a missing tracked-agents directory yields no agents.
    if (fs::exists(fs::symlink_status(directory, error))) {
        for (fs::directory_iterator entry(directory, error), end; !error && entry != end; entry.increment(error)) {
            std::error_code kind_error;
            if (!entry->is_directory(kind_error)) continue;
            if (auto id = AgentId::parse(entry->path().filename().string())) ids.push_back(std::move(*id));
        }
    }
    // A not-found error left by the status look is not a failure; any other error, from the status
    // look or from iterating, stops the command.
    if (error && error != std::errc::no_such_file_or_directory) {
        call.err << "error: cannot read " << directory.string() << ": " << describe(error) << '\n';
        return exit_failure;
    }
    // An empty list is a notice on err with status 0, not an error.
    if (ids.empty()) {
        call.err << "No psyche agents.\n";
        return exit_success;
    }
    std::sort(ids.begin(), ids.end());
    for (const auto& id : ids) {
        std::error_code context_error;
        // A failed look leaves has_context false, so the agent prints as "no live context" instead
        // of failing the listing.
        const bool has_context = fs::is_regular_file(live_context_path(*state, id), context_error);
        call.out << id.text() << (has_context ? "\tlive context" : "\tno live context") << '\n';
    }
    return exit_success;
}

int run_pulse_wait(const Invocation& call) {
    constexpr std::string_view usage = "Usage: kro live pulse-wait <SECONDS>\n";
    if (call.arguments.size() != 1) return command_usage_error(call, usage);
    // Text that parse_pulse_period rejects is a usage error (status 2), while a whole number
    // outside 60 to 86400 is understood but refused (status 1).
    const auto period = parse_pulse_period(call.arguments[0]);
    if (!period) {
        return usage_error(call.err, "the period must be a whole number of seconds, got '" + call.arguments[0] + "'",
                           usage);
    }
    if (*period < minimum_pulse_period) {
        call.err << "error: Minimum pulse period is 60 seconds (got " << period->count() << ")\n";
        return exit_failure;
    }
    if (*period > maximum_pulse_period) {
        call.err << "error: Maximum pulse period is 86400 seconds (got " << period->count() << ")\n";
        return exit_failure;
    }
    // Sleeps for the gap between now and the pulse that next_pulse picks for this period, then
    // prints that pulse time as the result.
    const auto now = call.environment.now();
    const auto pulse = next_pulse(now, *period);
    call.environment.sleep_for(pulse - now);
    call.out << "pulse " << format_utc_stamp(pulse) << '\n';
    return exit_success;
}

int invalid_agent_id(const Invocation& call, const std::string& text, std::string_view marker) {
    call.err << marker << text << " (" << invalid_id_reason << ")\n";
    return exit_failure;
}

// The agent id argument, or the refusal marker on `err`.
std::optional<AgentId> agent_id_argument(const Invocation& call, const std::string& text, std::string_view marker) {
    // The refusal with its marker is printed here; callers test the optional and only return.
    auto id = AgentId::parse(text);
    if (!id) invalid_agent_id(call, text, marker);
    return id;
}

// Whether the context file is there. `error` is set when the system cannot tell (a directory
// that cannot be searched), so that a failed look is never taken for "no context".
bool has_live_context(const fs::path& path, std::error_code& error) {
    // symlink_status looks at the path itself, not a link's target, so a dangling link still
    // counts as present.
    const auto status = fs::symlink_status(path, error);
    // Not-found clears the error so a missing file answers false cleanly; any other failure
    // answers false with the error still set, which callers must check before the result.
    if (status.type() == fs::file_type::not_found) {
        error.clear();
        return false;
    }
    return !error;
}

int cannot_look(const Invocation& call, const fs::path& path, std::error_code error) {
    call.err << "error: cannot look for " << path.string() << ": " << describe(error) << '\n';
    return exit_failure;
}

// The single id argument of psyche-download and clear-psyche, checked, with the path of its live
// context and whether the context is there.
struct ContextArgument {
    AgentId id;
    fs::path path;
    bool present = false;
};

// The context argument, or why it cannot be used: KroErrc::WrongArguments, KroErrc::InvalidAgentId,
// KroErrc::NoStateDirectory, or the system's error about the context's path when the look at it
// failed. It writes nothing; refuse_context_argument says why.
Expected<ContextArgument> context_argument(const Invocation& call) {
    // Checks run in this order, so `clear-psyche a b` is a usage error even without a state
    // directory, and a bad id is refused before the state directory is asked for.
    if (call.arguments.size() != 1) return make_error_code(KroErrc::WrongArguments);
    const auto id = AgentId::parse(call.arguments[0]);
    if (!id) return make_error_code(KroErrc::InvalidAgentId);
    if (!call.environment.state_directory) return make_error_code(KroErrc::NoStateDirectory);

    auto path = live_context_path(*call.environment.state_directory, *id);
    std::error_code error;
    const bool present = has_live_context(path, error);
    // The path travels with the error so refuse_context_argument can name it.
    if (error) return harness::Error::at_path(std::move(path), error);
    return ContextArgument{*id, std::move(path), present};
}

// Says on `err` why the context argument cannot be used, as every command says it, and gives the
// exit status.
int refuse_context_argument(const Invocation& call, const harness::Error& error, std::string_view usage) {
    // Maps each code from context_argument to the same message and status the other commands give;
    // any other code is a failed look at error.path().
    const std::error_code code = error.code();
    if (code == KroErrc::WrongArguments) return command_usage_error(call, usage);
    // arguments[0] exists here: InvalidAgentId is only returned after the count was checked to be
    // 1.
    if (code == KroErrc::InvalidAgentId) return invalid_agent_id(call, call.arguments[0], "INVALID_ID:");
    if (code == KroErrc::NoStateDirectory) return no_state_directory(call);
    return cannot_look(call, error.path(), code);
}

int run_psyche_download(const Invocation& call) {
    constexpr std::string_view usage = "Usage: kro live psyche-download <ID>\n";
    const auto argument = context_argument(call);
    if (!argument) return refuse_context_argument(call, argument.error(), usage);
    const auto& [id, path, present] = *argument;
    if (!present) {
        call.err << "NO-CONTEXT:" << id.text() << " (no live context to download)\n";
        return exit_failure;
    }
    // The context is written to out unchanged, with no newline added.
    const auto context = read_text_file(path);
    if (!context) {
        call.err << "error: cannot read " << path.string() << ": " << describe(context.error().code()) << '\n';
        return exit_failure;
    }
    call.out << *context;
    return exit_success;
}

int run_clear_psyche(const Invocation& call) {
    constexpr std::string_view usage = "Usage: kro live clear-psyche <ID>\n";
    const auto argument = context_argument(call);
    if (!argument) return refuse_context_argument(call, argument.error(), usage);
    const auto& [id, path, present] = *argument;
    if (!present) {
        // Clearing what is not there leaves the state as asked: not a failure.
        call.err << "NO-CONTEXT:" << id.text() << " (nothing to clear)\n";
        return exit_success;
    }
    std::error_code error;
    // remove returns false without an error when the file is already gone, for instance removed
    // since the look; that still counts as cleared.
    if (!fs::remove(path, error) && error) {
        call.err << "error: cannot remove " << path.string() << ": " << describe(error) << '\n';
        return exit_failure;
    }
    call.out << "Cleared the live context of " << id.text() << ".\n";
    return exit_success;
}

int run_fork(const Invocation& call) {
    // Both ids are checked before the state directory, and the source before the target, so only
    // the first problem is reported.
    if (call.arguments.size() != 2) return command_usage_error(call, "Usage: kro live fork <SRC> <NEW>\n");
    const auto source = agent_id_argument(call, call.arguments[0], "INVALID_SRC:");
    if (!source) return exit_failure;
    const auto target = agent_id_argument(call, call.arguments[1], "INVALID_NEW:");
    if (!target) return exit_failure;
    const auto state = state_directory(call);
    if (!state) return exit_failure;

    const auto source_path = live_context_path(*state, *source);
    const auto target_path = live_context_path(*state, *target);
    std::error_code error;
    // The source must exist and the target must not; a failed look at either is reported instead
    // of being taken as absent.
    const bool source_present = has_live_context(source_path, error);
    if (error) return cannot_look(call, source_path, error);
    if (!source_present) {
        call.err << "NO_CONTEXT:" << source->text() << " (no live context to fork from)\n";
        return exit_failure;
    }
    const bool target_present = has_live_context(target_path, error);
    if (error) return cannot_look(call, target_path, error);
    if (target_present) {
        // Never overwrite an agent's context: that would lose its work.
        call.err << "EXISTS:" << target->text() << " (already has a live context)\n";
        return exit_failure;
    }
    // The parent directory may not exist yet for a new agent; create_directories also succeeds
    // when it already does.
    fs::create_directories(target_path.parent_path(), error);
    // With copy_options::none, copy_file fails if the target exists by now, so even a context
    // written between the look and the copy is not overwritten.
    if (!error) fs::copy_file(source_path, target_path, fs::copy_options::none, error);
    if (error) {
        call.err << "error: cannot write " << target_path.string() << ": " << describe(error) << '\n';
        return exit_failure;
    }
    call.out << "Forked " << source->text() << " into " << target->text() << ".\n";
    return exit_success;
}

int run_pick_spec(const Invocation& call) {
    constexpr std::string_view usage = "Usage: kro live pick-spec [--resolve <ID>]\n";
    std::optional<std::string> requested;
    // Accepts exactly `--resolve <ID>` or nothing; anything else, including a lone --resolve, is a
    // usage error.
    if (call.arguments.size() == 2 && call.arguments[0] == "--resolve") {
        requested = call.arguments[1];
    } else if (!call.arguments.empty()) {
        return command_usage_error(call, usage);
    }

    // This path serves only the messages; the reading itself goes through read_agent_registry.
    const auto registry_path = agent_registry_path(call.environment.working_directory);
    auto registry = read_agent_registry(call.environment.working_directory);
    if (!registry) {
        call.err << "error: cannot read " << registry_path.string() << ": " << describe(registry.error().code())
                 << '\n';
        return exit_failure;
    }
    // Refused registry entries are only warnings; the answer is still built from the valid
    // entries.
    for (const auto& refused : registry->refused_ids) {
        call.err << "warning: " << registry_path.string() << ": skipping the entry with the invalid id '" << refused
                 << "'\n";
    }

    std::vector<KnownAgent> agents;
    for (auto& agent : registry->agents) {
        // Without a state directory each agent keeps a default SessionStatus: offline, with no
        // pid.
        SessionStatus session;
        if (call.environment.state_directory) {
            session = read_live_session(session_directory(*call.environment.state_directory, agent.id),
                                        call.environment.is_running);
        }
        // The id is moved out of the registry, which is not read again.
        agents.push_back({std::move(agent.id), agent.last_active, std::move(session)});
    }

    const auto now = call.environment.now();
    // With --resolve only that one id is answered; otherwise the picker decides among all
    // registered agents.
    const auto answer =
        requested ? resolve_pick_spec(*requested, agents, now) : decide_pick_spec(std::move(agents), now);
    // Text from outside (a refused id) may hold invalid UTF-8; the document stays valid JSON.
    call.out << answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    return exit_success;
}

struct LiveCommand {
    std::string_view name;
    int (*run)(const Invocation&);
};

// Looked up by exact name with a linear search, so the order does not affect dispatch; help words
// are caught before the lookup.
constexpr LiveCommand live_commands[] = {
    {"clear-psyche", run_clear_psyche}, {"fork", run_fork},           {"list", run_list},
    {"list-psyches", run_list_psyches}, {"pick-spec", run_pick_spec}, {"psyche-download", run_psyche_download},
    {"pulse-wait", run_pulse_wait},
};

int run_live(Arguments arguments, const ToolEnvironment& environment, std::ostream& out, std::ostream& err) {
    // The same steps as run_kro one level down: no word or an unknown word is a usage error, a
    // help word prints the usage with status 0.
    if (arguments.empty()) return usage_error(err, "a command is required", live_usage);
    const std::string& word = arguments[0];
    if (is_help(word)) {
        out << live_usage;
        return exit_success;
    }
    const auto command = std::find_if(std::begin(live_commands), std::end(live_commands),
                                      [&](const LiveCommand& candidate) { return candidate.name == word; });
    if (command == std::end(live_commands)) {
        return usage_error(err, "unrecognized subcommand '" + word + "'", live_usage);
    }
    // subspan(1) drops the sub-command word, so each command sees only its own arguments.
    return command->run(Invocation{arguments.subspan(1), environment, out, err});
}

}  // namespace

int run_kro(std::span<const std::string> arguments, const ToolEnvironment& environment, std::ostream& out,
            std::ostream& err) {
    if (arguments.empty()) return usage_error(err, "a command is required", kro_usage);
    const std::string& word = arguments[0];
    if (is_help(word)) {
        out << kro_usage;
        return exit_success;
    }
    // `live` is the only top-level command.
    if (word != "live") return usage_error(err, "unrecognized subcommand '" + word + "'", kro_usage);
    return run_live(arguments.subspan(1), environment, out, err);
}

}  // namespace kro
