// golden_live: the fixed suite of 14 cases that checks the `live` sub-command of the tool `kro`.
//
// Every case makes a throw-away home, runs `kro live ...` in it exactly once and checks what came
// back: the exit code, standard output and standard error. A case passes by returning and stops
// at its first failed check; its home is removed on every way out. Actual values stand left in
// every equality check, expected values right.
//
// Every case is defined as `fn name(GL_DEFINED_HERE) {`; the registry takes its line from there.

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>

#include "harness/harness.h"
#include "tests/golden_live/agent_fixtures.h"
#include "harness/file_io.h"
#include "tests/golden_live/golden_expectation.h"
#include "tests/golden_live/json_debug.h"
#include "tests/golden_live/json_document.h"
#include "tests/golden_live/live_command.h"
#include "tests/golden_live/sandbox_home.h"

namespace {

// Case functions take nothing and return nothing; the parameter's type holds the defining line.
using fn = void;
#define GL_DEFINED_HERE ::harness::DefinedOnLine<__LINE__> = {}

using golden_live::create_sandbox_home;
using golden_live::expect_json;
using golden_live::ExpectedStdout;
using golden_live::JsonValue;
using golden_live::live_command;
using golden_live::read_golden_exit_code;
using golden_live::read_golden_stdout;
using golden_live::RunOutput;
using golden_live::SandboxHome;
using harness::check;
using harness::check_eq;
using harness::expect;
using harness::expect_ok;
using harness::fail;
using harness::require;

// A phrase check: an exact, case-sensitive search anywhere in the text.
bool contains(std::string_view text, std::string_view phrase) {
    return text.find(phrase) != std::string_view::npos;
}

// Golden output cases. Each runs one `live` sub-command in a home that holds nothing but the
// host settings (one case seeds a tracked agent), in the suite's own working directory, and
// checks the exit code against its golden file, then the phrases the tool must print.
//
// Order in every golden case: the tool runs first; the golden exit code is read and compared
// after the run; a stdout golden file is read only once the exit code matched.
//
// The text views that the phrase checks search replace ill-formed UTF-8 with U+FFFD, so a
// phrase still matches next to garbage; byte comparisons never decode.
//
// Every failed step stops the case at once, with a message and the line of this file that
// holds the step: a set-up step (the home, a directory, a fixture file, parsing a golden exit
// code) with the set-up form, a tool that cannot be started with the case's run wording, an
// unreadable golden file with "Failed to read ...", a check with its own message.

// The D-10 hint of `list` when no agent is online.
constexpr std::string_view no_online_agents_hint =
    "No online live agents. Pass --all to include offline.";

// `list` in an empty home: the golden exit code, the golden standard output byte for byte (a
// different line ending or one more trailing line break is a mismatch, reported as two lists of
// decimal byte values), and the D-10 hint on standard error: nobody is online, and --all would
// include the offline agents.
fn golden_list_empty(GL_DEFINED_HERE) {
    SandboxHome home = create_sandbox_home();

    RunOutput output = expect(live_command(home.path()).add_argument("list").run(),
                              "failed to run live.sh list");

    // The golden files are list_empty.exitcode and list_empty.stdout; the second is not even
    // opened when the exit code differs, so a missing one shows only once the code matched.
    check_eq(output.exit_code(), read_golden_exit_code("list_empty"),
             "exit code mismatch for list_empty");
    ExpectedStdout golden_stdout = read_golden_stdout("list_empty");
    check_eq(output, golden_stdout);

    std::string stderr_text = output.stderr_text();
    check(contains(stderr_text, no_online_agents_hint),
          "list_empty stderr should contain the D-10 hint, got: " + stderr_text);
}

// `list-psyches` with no tracked agent: the golden exit code of list_psyches_empty, and the
// notice "No psyche agents." on standard error. Standard output is not looked at, and no stdout
// golden file is read.
//
// The home holds no state directory at all when the tool starts: the tool must cope with a
// missing <home>/.zrk rather than expect an empty one.
fn golden_list_psyches_empty(GL_DEFINED_HERE) {
    SandboxHome home = create_sandbox_home();

    RunOutput output = expect(live_command(home.path()).add_argument("list-psyches").run(),
                              "failed to run live.sh list-psyches");

    check_eq(output.exit_code(), read_golden_exit_code("list_psyches_empty"),
             "exit code mismatch for list_psyches_empty");

    std::string stderr_text = output.stderr_text();
    check(contains(stderr_text, "No psyche agents."),
          "list_psyches_empty stderr should contain 'No psyche agents.', got: " + stderr_text);
}

// An unknown sub-command, "foobar", is a usage error of the tool's argument parser.
//
// Expected:
// - exit code 2, a constant: this case reads no golden file despite its name;
// - the unknown word named on standard error;
// - usage information on standard error: the parser's own phrase "unrecognized subcommand", or,
//   failing that, a "Usage" line. The second phrase is searched only when the first is missing.
fn golden_unknown_cmd(GL_DEFINED_HERE) {
    SandboxHome home = create_sandbox_home();

    RunOutput output = expect(live_command(home.path()).add_argument("foobar").run(),
                              "failed to run kro live foobar");

    check_eq(output.exit_code(), 2,
             "unknown subcommand should exit 2 (the argument parser's usage error)");

    // The argument parser's own phrase for an unknown sub-command, and the heading of its usage
    // text; either one counts as usage information.
    constexpr std::string_view unrecognized = "unrecognized subcommand";
    constexpr std::string_view usage = "Usage";

    std::string stderr_text = output.stderr_text();
    check(contains(stderr_text, "foobar"),
          "unknown_cmd stderr should mention 'foobar', got: " + stderr_text);
    check(contains(stderr_text, unrecognized) || contains(stderr_text, usage),
          "unknown_cmd stderr should contain usage info, got: " + stderr_text);
}

// The shortest pulse period the tool accepts, as its refusal names it.
constexpr std::string_view minimum_period_message =
    "Minimum pulse period is 60 seconds";

// `pulse-wait 10`: a pulse period under 60 seconds is refused with the golden exit code, and
// the refusal on standard error names the minimum period. The period is one argument of its
// own, in seconds; the tool must refuse it before it starts waiting for any pulse.
fn golden_pulse_wait_too_short(GL_DEFINED_HERE) {
    SandboxHome home = create_sandbox_home();

    RunOutput output = expect(live_command(home.path())
                                  .add_argument("pulse-wait")
                                  .add_argument("10")
                                  .run(),
                              "failed to run live.sh pulse-wait 10");

    check_eq(output.exit_code(), read_golden_exit_code("pulse_wait_too_short"),
             "exit code mismatch for pulse_wait_too_short");

    std::string stderr_text = output.stderr_text();
    check(contains(stderr_text, minimum_period_message),
          "pulse_wait_too_short stderr should contain minimum period message, got: " +
              stderr_text);
}

// `psyche-download testid` for an agent that has no live context: the golden exit code and,
// on standard error, the "NO-CONTEXT:" marker followed by the agent's id. The marker is written
// with a hyphen here; the fork cases' marker has an underscore, and a tool that mixes them up
// fails.
fn golden_psyche_download_none(GL_DEFINED_HERE) {
    SandboxHome home = create_sandbox_home();

    RunOutput output = expect(live_command(home.path())
                                  .add_argument("psyche-download")
                                  .add_argument("testid")
                                  .run(),
                              "failed to run live.sh psyche-download testid");

    check_eq(output.exit_code(), read_golden_exit_code("psyche_download_none"),
             "exit code mismatch for psyche_download_none");

    std::string stderr_text = output.stderr_text();
    check(contains(stderr_text, "NO-CONTEXT:testid"),
          "psyche_download_none stderr should contain 'NO-CONTEXT:testid', got: " + stderr_text);
}

// `clear-psyche testid` for an agent that was never tracked: only the golden exit code is
// checked; whatever the tool prints on either stream passes.
//
// Clearing nothing may succeed or fail, as the tool's project decides: the golden file
// clear_psyche_none.exitcode says which.
fn golden_clear_psyche_none(GL_DEFINED_HERE) {
    SandboxHome home = create_sandbox_home();

    RunOutput output = expect(live_command(home.path())
                                  .add_argument("clear-psyche")
                                  .add_argument("testid")
                                  .run(),
                              "failed to run live.sh clear-psyche testid");

    check_eq(output.exit_code(), read_golden_exit_code("clear_psyche_none"),
             "exit code mismatch for clear_psyche_none");
}

// The same command line as golden_psyche_download_none, but with a tracked agent `testid` whose
// live context the tool must print on standard output.
//
// The agent lies in the tool's state directory (ZRK_HOME is <home>/.zrk):
//   <home>/.zrk/psyches/tracked/agents/testid/live_context.md
// holding exactly the 12 bytes "test context", without a line break. Creating the directory
// creates .zrk, psyches, tracked and agents too.
fn golden_psyche_download_exists(GL_DEFINED_HERE) {
    SandboxHome home = create_sandbox_home();

    const std::filesystem::path agent = ".zrk/psyches/tracked/agents/testid";
    expect_ok(home.make_directories(agent));
    expect_ok(home.write_file(agent / "live_context.md", "test context"));

    RunOutput output = expect(live_command(home.path())
                                  .add_argument("psyche-download")
                                  .add_argument("testid")
                                  .run(),
                              "psyche-download failed");

    check_eq(output.exit_code(), read_golden_exit_code("psyche_download_exists"),
             "exit code mismatch for psyche_download_exists");

    std::string stdout_text = output.stdout_text();
    check(contains(stdout_text, "test context"),
          "psyche_download_exists stdout should contain 'test context', got: " + stdout_text);
}

// Fork guard cases. Both run in an empty repo directory of the home, with no state directory,
// and expect a refusal: exit code 1 (checked first, so 0 or 2 stop there) and a marker on
// standard error. They read no golden file.
//
// The argument after "fork" is the source agent's id, the next the new agent's id. The repo
// directory is the tool's working directory; it has no .claude directory of its own.
//
// A marker on standard output instead of standard error does not count; whatever the tool
// writes to standard output passes.

// Forking from a source agent of which nothing is known. The marker is "NO_CONTEXT:" with an
// underscore, directly followed by the source id.
fn fork_no_context_exits_1(GL_DEFINED_HERE) {
    SandboxHome home = create_sandbox_home();
    std::filesystem::path repo = golden_live::make_repo_directory(home);

    RunOutput output = expect(live_command(home.path())
                                  .set_working_directory(repo)
                                  .add_argument("fork")
                                  .add_argument("ghost-src")
                                  .add_argument("ghost-new")
                                  .run(),
                              "fork");

    check_eq(output.exit_code(), 1);

    std::string stderr_text = output.stderr_text();
    check(contains(stderr_text, "NO_CONTEXT:ghost-src"),
          "fork_no_context stderr should contain 'NO_CONTEXT:ghost-src', got: " + stderr_text);
}

// Forking from a source id that is a path out of its directory, "../etc/passwd" (passed as one
// argument, unchanged). The marker needs its colon; whatever follows it passes.
fn fork_invalid_src_id_rejected(GL_DEFINED_HERE) {
    SandboxHome home = create_sandbox_home();
    std::filesystem::path repo = golden_live::make_repo_directory(home);

    RunOutput output = expect(live_command(home.path())
                                  .set_working_directory(repo)
                                  .add_argument("fork")
                                  .add_argument("../etc/passwd")
                                  .add_argument("safe-new")
                                  .run(),
                              "fork");

    check_eq(output.exit_code(), 1);

    std::string stderr_text = output.stderr_text();
    check(contains(stderr_text, "INVALID_SRC:"),
          "fork_invalid_src stderr should contain 'INVALID_SRC:', got: " + stderr_text);
}

// Agent picker cases. Each seeds a situation in the repo directory, runs `kro live pick-spec`
// there, checks the exit code (0), then parses the trimmed standard output as exactly one JSON
// document, and only then reads members. Failures show document values in the debug notation.

// No agent registry: the picker offers to start a new agent, with the three most useful
// starters first. A failed parse stops with the plain form, which shows the whole output.
fn pick_spec_zero_agents_emits_prompt_new(GL_DEFINED_HERE) {
    SandboxHome home = create_sandbox_home();
    std::filesystem::path repo = golden_live::make_repo_directory(home);

    RunOutput output = expect(
        live_command(home.path()).set_working_directory(repo).add_argument("pick-spec").run(),
        "pick-spec failed");

    check_eq(output.exit_code(), 0, "pick-spec should exit 0; stderr=" + output.stderr_text());

    std::string stdout_text = output.stdout_text();
    auto parsed = golden_live::parse_json(harness::trim_unicode_whitespace(stdout_text));
    if (!parsed) {
        fail("invalid JSON: " + golden_live::json_error_text(parsed.error()) + " \u2014 stdout: " + stdout_text);
    }
    JsonValue document(*parsed);

    check_eq(document["kind"], "prompt-new");
    auto options = require(document["options"].as_array(), "options array");
    check_eq(options.size(), std::size_t{3}, "prompt-new surfaces top-3 starters");
    check_eq(options[0]["label"], "repo-bug-handler");
}

// One registered agent, doyle, without a live session: the picker chooses it without asking.
// The registry names doyle as the agent used last; the answer names the chosen agent in `id`,
// without options.
fn pick_spec_one_offline_agent_emits_auto(GL_DEFINED_HERE) {
    SandboxHome home = create_sandbox_home();
    std::filesystem::path repo = golden_live::make_repo_claude_directory(home).parent_path();
    golden_live::write_agent_registry(home, golden_live::single_agent_registry);

    RunOutput output = expect(
        live_command(home.path()).set_working_directory(repo).add_argument("pick-spec").run(),
        "pick-spec failed");

    check_eq(output.exit_code(), 0);

    nlohmann::json parsed = expect_json(output.stdout_text(), "valid JSON on auto");
    JsonValue document(parsed);

    check_eq(document["kind"], "auto");
    check_eq(document["id"], "doyle");
}

// Three offline agents, listed in the registry as deployah, doyle, todlando but last active
// 5 days, 3 hours and 1 day ago: the picker must offer them by recency, most recent first
// (doyle, todlando, deployah), each described by how long ago it was active. All three times
// come from one clock reading, so the order holds at any date. No live session is seeded, so
// every agent is offline.
fn pick_spec_three_offline_agents_emits_pick_sorted_by_recency(GL_DEFINED_HERE) {
    SandboxHome home = create_sandbox_home();
    golden_live::write_three_agent_registry(home);
    std::filesystem::path repo = home.path() / "repo";

    RunOutput output = expect(
        live_command(home.path()).set_working_directory(repo).add_argument("pick-spec").run(),
        "pick-spec failed");

    check_eq(output.exit_code(), 0);

    nlohmann::json parsed = expect_json(output.stdout_text(), "valid JSON on pick");
    JsonValue document(parsed);

    check_eq(document["kind"], "pick");
    auto options = require(document["options"].as_array(), "options array");
    check_eq(options.size(), std::size_t{3});

    // By recency, not in the registry's own order.
    check_eq(options[0]["label"], "doyle");
    check_eq(options[1]["label"], "todlando");
    check_eq(options[2]["label"], "deployah");

    // Only option 1's description is read; later options may carry any description.
    std::string description = require(options[0]["description"].as_string());
    check(description.ends_with(" ago"), "description should end with ' ago': " + description);
}

// The one registered agent has a live session (its record names this very process, which runs
// for as long as the tool does): nothing to start, only live agents to fork from.
//
// Situation: the single-agent registry in <home>/repo/.claude/LIVE_AGENT_IDS.json, and the
// session of doyle in <home>/.zrk/kroery/doyle: an empty `ready` marker and `info.json`.
//
// White space around the answer is allowed; a log line before or after it fails the parse. A
// member that is missing reads as null, so a document without `kind` fails the kind check with
// Null on the left.
fn pick_spec_all_online_agents_emits_all_live(GL_DEFINED_HERE) {
    SandboxHome home = create_sandbox_home();
    std::filesystem::path repo = golden_live::make_repo_claude_directory(home).parent_path();
    // The registry is written before the session.
    golden_live::write_agent_registry(home, golden_live::single_agent_registry);
    golden_live::seed_live_session(home);

    RunOutput output = expect(
        live_command(home.path()).set_working_directory(repo).add_argument("pick-spec").run(),
        "pick-spec failed");

    check_eq(output.exit_code(), 0, "pick-spec should exit 0; stderr=" + output.stderr_text());

    nlohmann::json parsed = expect_json(output.stdout_text(), "valid JSON on all-live");
    JsonValue document(parsed);

    check_eq(document["kind"], "all-live", "every known agent online \u2192 all-live");
    auto options = require(document["options"].as_array(), "options array");
    check_eq(options.size(), std::size_t{1});

    // Labels follow the D-08 prefix convention: "Fork " and the agent's id.
    check_eq(options[0]["label"], "Fork doyle", "D-08 prefix convention");

    // The description begins with "live (" and goes on with whatever the tool says about the
    // session.
    std::string description = require(options[0]["description"].as_string());
    check(description.starts_with("live ("), "description: " + description);

    // D-06: the answer carries no body addendum, not even a null one. An addendum inside an
    // option is not looked at.
    check(!document.has_member("body_addendum"), "D-06: no body_addendum");
}

// Resolving an id that is a path out of the registry's directory: the refusal is reported inside
// the answer, in a string member `error` (any content, the empty string included), and the exit
// code stays 0. No registry is seeded.
//
// An `error` that is null, a number, an array or an object does not count. The failure shows the
// whole answer in the debug notation, so that a reader sees what the tool put there instead.
//
// The id "../etc/passwd" reaches the tool as one argument after "--resolve"; nothing under that
// name exists in the home, and the suite creates nothing there.
//
// Only `kind` and `error` are read; the answer may carry any other member, `options` included.
//
// Like the zero-agent case, this one runs with a repo directory and nothing in it.
fn pick_spec_resolve_invalid_id_returns_error(GL_DEFINED_HERE) {
    SandboxHome home = create_sandbox_home();
    std::filesystem::path repo = golden_live::make_repo_directory(home);

    RunOutput output = expect(live_command(home.path())
                                  .set_working_directory(repo)
                                  .add_argument("pick-spec")
                                  .add_argument("--resolve")
                                  .add_argument("../etc/passwd")
                                  .run(),
                              "pick-spec --resolve failed");

    check_eq(output.exit_code(), 0);

    nlohmann::json parsed = expect_json(output.stdout_text(), "valid JSON on resolve");
    JsonValue document(parsed);

    check_eq(document["kind"], "resolve");
    check(document["error"].as_string().has_value(),
          "invalid id should set error field; got " + golden_live::json_debug(parsed));
}

constexpr std::string_view source_path = "tests\\golden_live.cpp";

// The case `name`, at its definition: its name stands at column 4, after "fn ".
#define GL_CASE(name) harness::defined_case<name>(#name, source_path, 4)

// Sorted by name in ascending byte order.
constexpr harness::TestCase registry[] = {
    GL_CASE(fork_invalid_src_id_rejected),
    GL_CASE(fork_no_context_exits_1),
    GL_CASE(golden_clear_psyche_none),
    GL_CASE(golden_list_empty),
    GL_CASE(golden_list_psyches_empty),
    GL_CASE(golden_psyche_download_exists),
    GL_CASE(golden_psyche_download_none),
    GL_CASE(golden_pulse_wait_too_short),
    GL_CASE(golden_unknown_cmd),
    GL_CASE(pick_spec_all_online_agents_emits_all_live),
    GL_CASE(pick_spec_one_offline_agent_emits_auto),
    GL_CASE(pick_spec_resolve_invalid_id_returns_error),
    GL_CASE(pick_spec_three_offline_agents_emits_pick_sorted_by_recency),
    GL_CASE(pick_spec_zero_agents_emits_prompt_new),
};

constexpr bool sorted_by_name(const harness::TestCase* begin, const harness::TestCase* end) {
    for (auto it = begin; it + 1 < end; ++it) {
        if (!(it->name < (it + 1)->name)) return false;
    }
    return true;
}
static_assert(std::size(registry) == 14);
static_assert(sorted_by_name(std::begin(registry), std::end(registry)));

}  // namespace

int main(int argc, char** argv) {
    harness::run_harness(registry, argc, argv, golden_live::suite_hooks());
    return 0;
}
