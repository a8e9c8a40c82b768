/*
 * Tests read_live_session on session directories built in temporary directories. A session counts
 * as online only when the ready marker exists and the pid read from info.json passes the probe it
 * is given, here a stub that accepts 4242 alone. A pid that is not a positive whole number fitting
 * 64 bits is read as no pid. The real process_is_running probe is then checked against this
 * process, a pid outside the system's range and impossible values.
 */
#include "kro_stand_in/live_session.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "kro_stand_in/process_liveness.h"
#include "platform/system.h"
#include "temp_directory.h"

namespace kro {
namespace {

constexpr std::int64_t running_pid = 4242;

// The stub probe accepts only running_pid, so the table decides liveness without real processes.
bool only_running_pid_runs(std::int64_t pid) { return pid == running_pid; }

// The pid text is inserted raw into the JSON, so a row can give a string, null, a fraction or an
// out-of-range number there.
std::string session_record(std::string_view pid) {
    return R"({"kro_id":"doyle","started":"2026-05-10T14:00:00Z","mode":"test","pid":)" + std::string(pid) +
           R"(,"session_id":"sess-1","state":"live","parent_pid":null,"parent_id":null,"agent_id":null,"cwd":null})";
}

struct SessionRow {
    const char* situation;
    bool ready;
    std::optional<std::string> record;  // nothing: no info.json
    bool online;
    std::optional<std::int64_t> pid;
};

// The pid is still reported when a session is offline, as the rows without a running pid or
// without a ready marker show. 9223372036854775808 is 2^63, one more than the largest signed
// 64-bit value, so it must be rejected rather than wrapped.
const SessionRow session_rows[] = {
    {"ready, pid running", true, session_record("4242"), true, running_pid},
    {"ready, pid not running", true, session_record("4243"), false, 4243},
    {"no ready marker", false, session_record("4242"), false, running_pid},
    {"no session record", true, std::nullopt, false, std::nullopt},
    {"record not JSON", true, std::string("pid=4242"), false, std::nullopt},
    {"record not an object", true, std::string("[4242]"), false, std::nullopt},
    {"pid as text", true, session_record("\"4242\""), false, std::nullopt},
    {"pid zero", true, session_record("0"), false, std::nullopt},
    {"pid negative", true, session_record("-1"), false, std::nullopt},
    {"pid fractional", true, session_record("4242.5"), false, std::nullopt},
    {"pid beyond 64 bits signed", true, session_record("9223372036854775808"), false, std::nullopt},
    {"pid null", true, session_record("null"), false, std::nullopt},
};

TEST(LiveSession, IsOnlineOnlyWithReadyMarkerAndARunningPid) {
    for (const auto& row : session_rows) {
        SCOPED_TRACE(row.situation);
        kro_test::TempDirectory session;
        if (row.ready) kro_test::write_file(session.path() / "ready", "");
        if (row.record) kro_test::write_file(session.path() / "info.json", *row.record);
        const auto status = read_live_session(session.path(), only_running_pid_runs);
        EXPECT_EQ(status.online, row.online);
        EXPECT_EQ(status.pid, row.pid);
    }
}

TEST(LiveSession, AMissingSessionDirectoryIsOffline) {
    kro_test::TempDirectory state;
    // The path does not exist at all; reading it gives offline with no start time, not an error.
    const auto status = read_live_session(state.path() / "kroery" / "doyle", only_running_pid_runs);
    EXPECT_FALSE(status.online);
    EXPECT_EQ(status.started, std::nullopt);
}

TEST(ProcessLiveness, SeesThisProcessAndNoImpossibleOne) {
    // The test's own process is certainly running, so the real probe must see it.
    const auto own_pid = static_cast<std::int64_t>(harness::platform::current_process_id());
    EXPECT_TRUE(process_is_running(own_pid));
    // On POSIX, 0 and -1 would mean "my process group" and "every process" to kill(2).
    for (const std::int64_t pid :
         {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-2}, std::numeric_limits<std::int64_t>::min(),
          std::numeric_limits<std::int64_t>::max()}) {
        SCOPED_TRACE(pid);
        EXPECT_FALSE(process_is_running(pid));
    }
}

TEST(LiveSession, ASessionOfThisProcessIsOnlineWithTheRealProbe) {
    kro_test::TempDirectory session;
    kro_test::write_file(session.path() / "ready", "");
    kro_test::write_file(session.path() / "info.json",
                         session_record(std::to_string(harness::platform::current_process_id())));
    // The probe is the real one, and the session's pid is this process, so the ready session must
    // read as online.
    EXPECT_TRUE(read_live_session(session.path(), process_is_running).online);
}

TEST(LiveSession, ASessionOfAPidBeyondTheSystemsRangeIsOfflineWithTheRealProbe) {
    // Linux never hands out ids above 2^22, Windows only multiples of 4.
    kro_test::TempDirectory session;
    kro_test::write_file(session.path() / "ready", "");
    // 2147483647 is the largest signed 32-bit value, so it is a valid pid number but one no real
    // process has.
    kro_test::write_file(session.path() / "info.json", session_record("2147483647"));
    EXPECT_FALSE(read_live_session(session.path(), process_is_running).online);
}

}  // namespace
}  // namespace kro
