/*
 * Builds the suite's tool invocations from a table. Each row names a case, a seed function and the
 * arguments. prepare_suite_invocations gives each row a fresh sandbox home, lets the seed write
 * fixtures and choose a working directory, then builds the live command for that home.
 * xargs_env_line turns a command's request into one quoted line for `xargs -L1 env`.
 */
#include "bench/suite/live_invocations.h"

#include <functional>
#include <utility>

#include "harness/checks.h"
#include "harness/file_io.h"
#include "tests/golden_live/agent_fixtures.h"

namespace golden_live::bench {
namespace {

// The seed runs before the command is built, so the fixtures are in place by the time the tool
// runs.
struct InvocationRow {
    const char* case_name;
    // Seeds the home and returns the working directory, empty for the suite's own.
    std::filesystem::path (*seed)(const SandboxHome&);
    // Arguments after the program, added in this order.
    std::vector<std::string> arguments;
};

std::filesystem::path no_fixture(const SandboxHome&) { return {}; }
std::filesystem::path repo_only(const SandboxHome& home) { return make_repo_directory(home); }

// Gives agent testid a live_context.md in the home. It returns an empty path, so the tool runs in
// the suite's working directory.
std::filesystem::path tracked_agent(const SandboxHome& home) {
    std::filesystem::path agent = home.path() / ".zrk/psyches/tracked/agents/testid";
    harness::expect_ok(harness::make_directories(agent));
    harness::expect_ok(harness::write_file(agent / "live_context.md", "test context"));
    return {};
}

// The working directory is the parent of the directory that make_repo_claude_directory returns.
std::filesystem::path single_offline_agent(const SandboxHome& home) {
    std::filesystem::path repo = make_repo_claude_directory(home).parent_path();
    write_agent_registry(home, single_agent_registry);
    return repo;
}

std::filesystem::path single_online_agent(const SandboxHome& home) {
    // Builds on the offline fixture, so the registry and the directory are the same.
    std::filesystem::path repo = single_offline_agent(home);
    seed_live_session(home);  // names this process, alive while the tool runs
    return repo;
}

std::filesystem::path three_offline_agents(const SandboxHome& home) {
    write_three_agent_registry(home);
    // Returns home/repo without creating it here.
    return home.path() / "repo";
}

}  // namespace

std::vector<PreparedInvocation> prepare_suite_invocations() {
    const InvocationRow rows[] = {
        {"fork_invalid_src_id_rejected", repo_only, {"fork", "../etc/passwd", "safe-new"}},
        {"fork_no_context_exits_1", repo_only, {"fork", "ghost-src", "ghost-new"}},
        {"golden_clear_psyche_none", no_fixture, {"clear-psyche", "testid"}},
        {"golden_list_empty", no_fixture, {"list"}},
        {"golden_list_psyches_empty", no_fixture, {"list-psyches"}},
        {"golden_psyche_download_exists", tracked_agent, {"psyche-download", "testid"}},
        {"golden_psyche_download_none", no_fixture, {"psyche-download", "testid"}},
        {"golden_pulse_wait_too_short", no_fixture, {"pulse-wait", "10"}},
        {"golden_unknown_cmd", no_fixture, {"foobar"}},
        {"pick_spec_all_online_agents_emits_all_live", single_online_agent, {"pick-spec"}},
        {"pick_spec_one_offline_agent_emits_auto", single_offline_agent, {"pick-spec"}},
        {"pick_spec_resolve_invalid_id_returns_error", repo_only, {"pick-spec", "--resolve", "../etc/passwd"}},
        {"pick_spec_three_offline_agents_emits_pick_sorted_by_recency", three_offline_agents, {"pick-spec"}},
        {"pick_spec_zero_agents_emits_prompt_new", repo_only, {"pick-spec"}},
    };
    std::vector<PreparedInvocation> prepared;
    for (const InvocationRow& row : rows) {
        // A home of its own per row keeps one case's fixtures and leftovers away from the others.
        SandboxHome home = create_sandbox_home();
        std::filesystem::path working_directory = row.seed(home);
        LiveCommand command = live_command(home.path());
        // An empty path sets no working directory, so the command keeps its default.
        if (!working_directory.empty()) command.set_working_directory(working_directory);
        for (const std::string& argument : row.arguments) command.add_argument(argument);
        prepared.push_back({row.case_name, std::move(home), std::move(command)});
    }
    return prepared;
}

std::string xargs_env_line(const harness::Command& request) {
    // xargs takes everything between single quotes literally; none of these items holds one.
    std::string line;
    // Items are joined by one space, each wrapped in single quotes without escaping.
    auto add_item = [&line](std::string_view item) {
        if (!line.empty()) line += ' ';
        line += '\'';
        line += item;
        line += '\'';
    };
    // "-C" stays unquoted. For example, directory /w, environment A=1, program /bin/t and
    // arguments {t, list} give: -C '/w' 'A=1' '/bin/t' 'list'.
    if (request.working_directory) {
        line += "-C";
        add_item(request.working_directory->string());
    }
    for (const auto& [name, value] : request.environment) add_item(name + "=" + value);
    add_item(request.program.string());
    // arguments[0] is the program's own name.
    for (std::size_t i = 1; i < request.arguments.size(); ++i) add_item(request.arguments[i]);
    // The newline ends the line, so -L1 makes it one invocation.
    line += '\n';
    return line;
}

}  // namespace golden_live::bench
