/*
 * Tests the agent picker, which turns a list of known agents and a fixed current time into a JSON
 * answer. Agents come from two helpers: offline ones carry an optional last-active time, and
 * online ones carry a session with a pid and a start stamp. decide_pick_spec chooses between a
 * prompt for new agents, an automatic choice, a pick list and an all-live list of forks.
 * sort_by_recency orders the agents that a pick list shows. resolve_pick_spec answers for one
 * requested id and reports an error for ids it refuses or does not know.
 */
#include "kro_stand_in/pick_spec.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kro {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// A fixed clock keeps every "… ago" text the same on each run: an agent last active at now - 3h
// always reads "3 hours ago".
const UtcSeconds now = sys_days{2026y / May / 10} + 14h;

// The id must parse, because the result is dereferenced without a check. A default SessionStatus
// marks the agent as not live.
KnownAgent offline(std::string_view id, std::optional<UtcSeconds> last_active) {
    return {*AgentId::parse(id), last_active, SessionStatus{}};
}

// Online agents were last active an hour before now. Their session stamp is what the "live (pid …,
// started …)" descriptions print.
KnownAgent online(std::string_view id, std::int64_t pid) {
    return {*AgentId::parse(id), now - 1h, SessionStatus{true, pid, "2026-05-10T13:00:00Z"}};
}

// nlohmann::json keeps object keys sorted, so the expected documents list keys alphabetically, for
// example description, then id, then kind.
std::string dump(const nlohmann::json& answer) { return answer.dump(); }

// Each situation with the whole document it must produce.
struct DecisionRow {
    const char* situation;
    std::vector<KnownAgent> agents;
    const char* document;
};

// The rows cover every way the answer is chosen. No agents gives prompt-new with three fixed
// suggestions. Exactly one offline agent gives auto, even when online agents sit beside it.
// Several offline agents give a pick list, newest first. If every agent is online, the answer is
// all-live. An unknown time sorts last and reads "last active unknown".
TEST(PickSpec, DecidesEachSituation) {
    const DecisionRow rows[] = {
        {"no agents",
         {},
         R"({"kind":"prompt-new","options":[)"
         R"({"description":"Triages and fixes bugs reported against this repo","label":"repo-bug-handler"},)"
         R"({"description":"Builds new features from a short brief","label":"feature-builder"},)"
         R"({"description":"Reviews changes before they are merged","label":"code-reviewer"}]})"},
        {"one offline agent",
         {offline("doyle", now - 3h)},
         R"({"description":"3 hours ago","id":"doyle","kind":"auto"})"},
        {"one offline agent among online ones",
         {online("deployah", 11), offline("doyle", now - 25h), online("todlando", 12)},
         R"({"description":"1 day ago","id":"doyle","kind":"auto"})"},
        {"three offline agents in registry order",
         {offline("deployah", now - 5 * 24h), offline("doyle", now - 3h), offline("todlando", now - 24h)},
         R"({"kind":"pick","options":[{"description":"3 hours ago","label":"doyle"},)"
         R"({"description":"1 day ago","label":"todlando"},{"description":"5 days ago","label":"deployah"}]})"},
        {"online agents are not offered to pick",
         {offline("deployah", now - 5 * 24h), online("doyle", 11), offline("todlando", now - 24h)},
         R"({"kind":"pick","options":[{"description":"1 day ago","label":"todlando"},)"
         R"({"description":"5 days ago","label":"deployah"}]})"},
        {"every agent online",
         {online("doyle", 4242)},
         R"js({"kind":"all-live","options":[{"description":"live (pid 4242, started 2026-05-10T13:00:00Z)",)js"
         R"("label":"Fork doyle"}]})"},
        {"an offline agent without a known time",
         {offline("aaron", std::nullopt), offline("doyle", now - 2min)},
         R"({"kind":"pick","options":[{"description":"2 minutes ago","label":"doyle"},)"
         R"({"description":"last active unknown","label":"aaron"}]})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.situation);
        // The trace names the situation, so a mismatch shows which row produced the wrong
        // document.
        EXPECT_EQ(dump(decide_pick_spec(row.agents, now)), row.document);
    }
}

// With every agent live, each agent gets one option with no extra text. rfind(prefix, 0) == 0
// tests that the label starts with "Fork " and the description with "live (".
TEST(PickSpec, AllLiveHasNoBodyAddendumAndForksEveryAgent) {
    const auto answer = decide_pick_spec({online("doyle", 7), online("deployah", 8)}, now);
    EXPECT_FALSE(answer.contains("body_addendum"));
    ASSERT_EQ(answer.at("options").size(), 2u);
    for (const auto& option : answer.at("options")) {
        EXPECT_EQ(option.at("label").get<std::string>().rfind("Fork ", 0), 0u);
        EXPECT_EQ(option.at("description").get<std::string>().rfind("live (", 0), 0u);
    }
}

// Known times come newest first. Equal times fall back to id order, so "alpha" comes before
// "beta". Unknown times come after every known one and are ordered by id among themselves, so
// "abe" comes before "zed".
TEST(PickSpec, SortsByRecencyWithUnknownTimesLastAndTiesById) {
    std::vector<KnownAgent> agents{
        offline("zed", std::nullopt), offline("old", now - 48h),    offline("beta", now - 1h),
        offline("alpha", now - 1h),   offline("abe", std::nullopt), offline("new", now),
    };
    sort_by_recency(agents);
    std::vector<std::string> order;
    for (const auto& agent : agents) order.push_back(agent.id.text());
    EXPECT_EQ(order, (std::vector<std::string>{"new", "alpha", "beta", "old", "abe", "zed"}));
}

// Empty, dotted, slashed and drive-letter ids are all refused. The answer keeps kind "resolve",
// carries an error string and has no "online" key.
TEST(PickSpecResolve, RefusesIdsThatAreNotPlainIdentifiers) {
    const std::vector<KnownAgent> agents{offline("doyle", now - 3h)};
    for (const char* requested : {"../etc/passwd", "", "..", "doyle/..", "/etc/passwd", "C:\\doyle"}) {
        SCOPED_TRACE(requested);
        const auto answer = resolve_pick_spec(requested, agents, now);
        EXPECT_EQ(answer.at("kind"), "resolve");
        ASSERT_TRUE(answer.contains("error"));
        EXPECT_TRUE(answer.at("error").is_string());
        EXPECT_FALSE(answer.contains("online"));
    }
}

// A known agent gets its id, its description and an online flag that matches its session. An id
// that is not in the list ("ghost") gets an error instead.
TEST(PickSpecResolve, AnswersForKnownAgentsAndRefusesUnknownOnes) {
    const std::vector<KnownAgent> agents{offline("doyle", now - 3h), online("todlando", 99)};
    EXPECT_EQ(dump(resolve_pick_spec("doyle", agents, now)),
              R"({"description":"3 hours ago","id":"doyle","kind":"resolve","online":false})");
    EXPECT_EQ(
        dump(resolve_pick_spec("todlando", agents, now)),
        R"js({"description":"live (pid 99, started 2026-05-10T13:00:00Z)","id":"todlando","kind":"resolve","online":true})js");
    const auto unknown = resolve_pick_spec("ghost", agents, now);
    EXPECT_TRUE(unknown.at("error").is_string());
    EXPECT_FALSE(unknown.contains("online"));
}

}  // namespace
}  // namespace kro
