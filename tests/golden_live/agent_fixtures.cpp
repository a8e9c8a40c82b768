/*
 * Builds the fixtures of the picker cases as compact JSON and writes them into a sandbox home,
 * passing each make or write result to expect_ok with the caller's location. The agent timestamps
 * are derived from one clock reading, so the cases' relative ages hold whenever they run. A live
 * session points at the test process itself.
 */
#include "tests/golden_live/agent_fixtures.h"

#include "harness/process.h"

#include <cstdio>

#include "harness/checks.h"

namespace golden_live {
namespace {

// Keeps only the last two decimal digits, zero-padded: 7 gives "07" and 123 gives "23". Callers
// pass months, days, hours, minutes and seconds, which all fit.
std::string two_digits(unsigned value) {
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

constexpr std::string_view registry_path = "repo/.claude/LIVE_AGENT_IDS.json";
constexpr std::string_view session_path = ".zrk/kroery/doyle";

}  // namespace

std::string utc_stamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // Flooring rather than truncating keeps instants before the epoch on the right day: one second
    // before 1970 gives day -1 and 23:59:59, not a negative time of day.
    auto seconds = floor<std::chrono::seconds>(time);
    auto day = floor<days>(seconds);
    year_month_day date{day};
    hh_mm_ss clock{seconds - day};
    int year = static_cast<int>(date.year());
    char year_text[16];
    // Pads short years to four digits, so year 999 prints as "0999".
    std::snprintf(year_text, sizeof year_text, "%04d", year);
    return std::string(year_text) + "-" + two_digits(static_cast<unsigned>(date.month())) + "-" +
           two_digits(static_cast<unsigned>(date.day())) + "T" +
           two_digits(static_cast<unsigned>(clock.hours().count())) + ":" +
           two_digits(static_cast<unsigned>(clock.minutes().count())) + ":" +
           two_digits(static_cast<unsigned>(clock.seconds().count())) + "Z";
}

std::string three_agent_registry(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    // All three offsets subtract from the same `now`, so their order never depends on when each
    // stamp is made.
    std::string doyle = utc_stamp(now - hours(3));
    std::string todlando = utc_stamp(now - hours(24));
    std::string deployah = utc_stamp(now - hours(120));
    return R"({"version":2,"ids":[{"id":"deployah","last_active":")" + deployah +
           R"("},{"id":"doyle","last_active":")" + doyle + R"("},{"id":"todlando","last_active":")" + todlando +
           R"("}],"last_used":"doyle"})";
}

std::string session_record(std::uint64_t pid) {
    // The pid goes in unquoted as a JSON number, while the start time stays fixed.
    return R"({"kro_id":"doyle","started":"2026-05-10T14:00:00Z","mode":"test","pid":)" + std::to_string(pid) +
           R"(,"session_id":"sess-1","state":"live","parent_pid":null,"parent_id":null,"agent_id":null,"cwd":null})";
}

std::filesystem::path make_repo_directory(const SandboxHome& home, harness::SourceLocation location) {
    harness::expect_ok(home.make_directories("repo"), location);
    return home.path() / "repo";
}

std::filesystem::path make_repo_claude_directory(const SandboxHome& home, harness::SourceLocation location) {
    harness::expect_ok(home.make_directories("repo/.claude"), location);
    return home.path() / "repo" / ".claude";
}

void write_agent_registry(const SandboxHome& home, std::string_view registry, harness::SourceLocation location) {
    harness::expect_ok(home.write_file(registry_path, registry), location);
}

void write_three_agent_registry(const SandboxHome& home, harness::SourceLocation location) {
    make_repo_claude_directory(home, location);
    std::string registry = three_agent_registry(std::chrono::system_clock::now());
    write_agent_registry(home, registry, location);
}

void seed_live_session(const SandboxHome& home, harness::SourceLocation location) {
    const std::filesystem::path session(session_path);
    harness::expect_ok(home.make_directories(session), location);
    harness::expect_ok(home.write_file(session / "ready", ""), location);
    // Names the running test process, so the recorded pid belongs to a process that is alive for
    // the whole case.
    harness::expect_ok(home.write_file(session / "info.json", session_record(harness::current_process_id())), location);
}

}  // namespace golden_live
