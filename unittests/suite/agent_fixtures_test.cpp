/*
 * Checks the fixture helpers the live suite uses to seed a sandbox home. It covers utc_stamp's
 * second-precision text, the exact bytes of the registry and session JSON, and the files each
 * write step leaves at fixed paths under the home. It also checks that a write that cannot happen
 * stops the case with the setup sentence and the OS error. A death test then runs each write step
 * after the interrupt clean-up, and each must leave the removed home gone.
 */
#include "tests/golden_live/agent_fixtures.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "harness/extend/cleanup.h"
#include "platform/system.h"
#include "unittests/platform/test_environment.h"
#include "unittests/suite/suite_test_support.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Reads the file in binary so bytes compare exactly with no newline translation. A file that
// cannot be opened yields an empty string.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds a UTC time point in whole seconds. Rows that need a fraction add it on top.
system_clock::time_point at(int y, unsigned m, unsigned d, int h, int min, int s) {
    return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} + seconds{s};
}

struct StampRow {
    system_clock::time_point time;
    std::string_view stamp;
};

// The fraction rows show truncation, not rounding: 999 ms and 999999 µs stay in their own second.
// The default time point gives the epoch.
TEST(AgentFixtures, UtcStampDropsFractionsAndAlwaysEndsWithZ) {
    const StampRow rows[] = {
        {at(2026, 5, 10, 14, 0, 0), "2026-05-10T14:00:00Z"},
        {at(2026, 5, 10, 14, 0, 0) + milliseconds(999), "2026-05-10T14:00:00Z"},
        {at(1999, 12, 31, 23, 59, 59) + microseconds(999999), "1999-12-31T23:59:59Z"},
        {at(2024, 2, 29, 0, 0, 0), "2024-02-29T00:00:00Z"},
        {system_clock::time_point{}, "1970-01-01T00:00:00Z"},
    };
    for (const StampRow& row : rows) {
        EXPECT_EQ(utc_stamp(row.time), row.stamp);
    }
}

TEST(AgentFixtures, RegistriesAreExactCompactJson) {
    // The sizes are pinned apart from the text. The next test can then check the written file by
    // size alone.
    EXPECT_EQ(single_agent_registry.size(), 93u);
    // Five days, three hours and one day before 2026-03-02 01:30:00.250, across a month end.
    std::string three = three_agent_registry(at(2026, 3, 2, 1, 30, 0) + milliseconds(250));
    EXPECT_EQ(three, R"({"version":2,"ids":[{"id":"deployah","last_active":"2026-02-25T01:30:00Z"},)"
                     R"({"id":"doyle","last_active":"2026-03-01T22:30:00Z"},)"
                     R"({"id":"todlando","last_active":"2026-03-01T01:30:00Z"}],"last_used":"doyle"})");
    EXPECT_EQ(three.size(), 203u);
    EXPECT_EQ(session_record(4242), R"({"kro_id":"doyle","started":"2026-05-10T14:00:00Z","mode":"test","pid":4242,)"
                                    R"("session_id":"sess-1","state":"live","parent_pid":null,"parent_id":null,)"
                                    R"("agent_id":null,"cwd":null})");
    // The record is 171 bytes plus the pid, printed unquoted: four digits for 4242.
    EXPECT_EQ(session_record(4242).size(), 171u + 4u);
}

TEST(AgentFixtures, SeedsTheRepoRegistryAndSessionInsideTheHome) {
    SandboxHome home = create_sandbox_home();
    make_repo_directory(home);
    EXPECT_TRUE(fs::is_directory(home.path() / "repo"));
    EXPECT_TRUE(fs::is_empty(home.path() / "repo"));

    // The repo directory is still empty here, so the registry file read next shows that this step
    // makes repo/.claude itself.
    write_three_agent_registry(home);
    std::string registry = contents(home.path() / "repo/.claude/LIVE_AGENT_IDS.json");
    EXPECT_EQ(registry.size(), 203u);
    // The file ends at the closing brace, so no newline is appended when it is written.
    EXPECT_EQ(registry.back(), '}');

    // This succeeds only because the step above left repo/.claude in place. Called on its own, it
    // fails, as the next test shows.
    write_agent_registry(home, single_agent_registry);
    EXPECT_EQ(contents(home.path() / "repo/.claude/LIVE_AGENT_IDS.json"), single_agent_registry);

    seed_live_session(home);
    fs::path session = home.path() / ".zrk/kroery/doyle";
    EXPECT_TRUE(fs::is_regular_file(session / "ready"));
    EXPECT_EQ(fs::file_size(session / "ready"), 0u);
    // The record holds the pid of the process running the test, so the expectation is built from
    // the same call.
    EXPECT_EQ(contents(session / "info.json"), session_record(harness::platform::current_process_id()));
}

TEST(AgentFixtures, AFixtureThatCannotBeWrittenStopsTheCase) {
    SandboxHome home = create_sandbox_home();
    // No repo/.claude directory: the registry has nowhere to go.
    auto failure = testing::failure_of([&] { write_agent_registry(home, single_agent_registry); });
    ASSERT_TRUE(failure);
    // The message is the fixed setup sentence, a colon and the rendered OS error for a missing
    // directory. It is the same text whatever path was being written.
    EXPECT_EQ(failure->message(),
              std::string(harness::setup_failure_sentence) + ": " +
                  harness::render_error(harness::os_error(harness::testing::missing_directory_error().code)));
}

struct FixtureStepRow {
    const char* name;
    void (*step)(const SandboxHome& home);
};

// Every step that writes into a home. The lambdas capture nothing, so each converts to the plain
// function pointer the row holds. The casts drop the results of the two member calls.
const FixtureStepRow fixture_step_rows[] = {
    {"make_repo_directory", [](const SandboxHome& home) { make_repo_directory(home); }},
    {"make_repo_claude_directory", [](const SandboxHome& home) { make_repo_claude_directory(home); }},
    {"write_agent_registry", [](const SandboxHome& home) { write_agent_registry(home, single_agent_registry); }},
    {"write_three_agent_registry", [](const SandboxHome& home) { write_three_agent_registry(home); }},
    {"seed_live_session", [](const SandboxHome& home) { seed_live_session(home); }},
    {"SandboxHome::make_directories",
     [](const SandboxHome& home) { static_cast<void>(home.make_directories(".zrk/psyches")); }},
    {"SandboxHome::write_file", [](const SandboxHome& home) { static_cast<void>(home.write_file("notes", "x")); }},
};

// Runs `step` on a home that an interrupt's clean-up has just removed, and ends the process with
// status 0 when the home stays gone, 1 when the step made it again. A sound step waits for the
// program's end; a helper thread then ends it once the step has had ample time to go wrong.
[[noreturn]] void step_after_clean_up(void (*step)(const SandboxHome&)) {
    SandboxHome home = create_sandbox_home();
    const fs::path path = home.path();
    // From here the home's directory is gone, so the path existing afterwards can only mean the
    // step recreated it.
    harness::clean_up_before_exit();
    std::thread([path] {
        std::this_thread::sleep_for(milliseconds(300));
        // _Exit skips destructors, so the home's own clean-up cannot remove a recreated directory
        // and hide the fault.
        std::_Exit(fs::exists(path) ? 1 : 0);
    }).detach();
    // A step that fails is fine. Only whether the path exists decides the status.
    static_cast<void>(testing::failure_of([&] { step(home); }));
    std::_Exit(fs::exists(path) ? 1 : 0);
}

TEST(AgentFixturesDeathTest, NoStepMakesAHomeAgainOnceTheInterruptCleanUpBegan) {
    // The threadsafe style starts each child by re-running the test binary rather than forking
    // this process as it stands. step_after_clean_up starts its own thread inside that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's homes go here, so that a step that wrongly makes one again leaves nothing behind.
    testing::ScratchDir scratch;
    // Both variables point at the scratch directory, whichever of them the platform consults for
    // temporary files.
    testing::ScopedEnv tmpdir("TMPDIR", scratch.path().string());
    testing::ScopedEnv tmp("TMP", scratch.path().string());
    for (const FixtureStepRow& row : fixture_step_rows) {
        SCOPED_TRACE(row.name);
        // The empty pattern matches any output, so only the exit status decides each row.
        EXPECT_EXIT(step_after_clean_up(row.step), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
}  // namespace golden_live
