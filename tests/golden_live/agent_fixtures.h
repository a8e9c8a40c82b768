// The picker cases' fixtures inside a sandbox home: the repo directory, its agent registry
// `.claude/LIVE_AGENT_IDS.json`, and one live session of the agent doyle under the tool's state
// directory. Files are compact JSON without a trailing line break. Every step stops the case with
// the set-up form, reported at `location`, when a directory or file cannot be made.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include "harness/source_location.h"

#include "tests/golden_live/sandbox_home.h"

namespace golden_live {

// One agent, doyle, offline unless a session is seeded; 93 bytes.
inline constexpr std::string_view single_agent_registry =
    R"({"version":2,"ids":[{"id":"doyle","last_active":"2026-05-10T14:00:00Z"}],"last_used":"doyle"})";

// "%Y-%m-%dT%H:%M:%SZ" in UTC; a fraction of a second is dropped.
std::string utc_stamp(std::chrono::system_clock::time_point time);

// Three agents listed deployah, doyle, todlando, last active 5 days, 3 hours and 1 day before
// `now`: by recency doyle, todlando, deployah.
std::string three_agent_registry(std::chrono::system_clock::time_point now);

// The session record of doyle naming `pid` as the process that runs it.
std::string session_record(std::uint64_t pid);

// <home>/repo, with parents.
std::filesystem::path make_repo_directory(const SandboxHome& home,
                                          harness::SourceLocation location = harness::SourceLocation::current());
// <home>/repo/.claude, with parents (so the repo directory too).
std::filesystem::path make_repo_claude_directory(const SandboxHome& home,
                                                 harness::SourceLocation location = harness::SourceLocation::current());
// Writes `registry` to <home>/repo/.claude/LIVE_AGENT_IDS.json.
void write_agent_registry(const SandboxHome& home, std::string_view registry,
                          harness::SourceLocation location = harness::SourceLocation::current());
// Makes the repo's .claude directory, reads the clock once and writes the three-agent registry.
void write_three_agent_registry(const SandboxHome& home,
                                harness::SourceLocation location = harness::SourceLocation::current());
// <home>/.zrk/kroery/doyle with an empty `ready` and `info.json` naming this process.
void seed_live_session(const SandboxHome& home, harness::SourceLocation location = harness::SourceLocation::current());

}  // namespace golden_live
