// The picker's answer for a repo: which agent to continue with, as one JSON document.
//   "prompt-new"  no agent known: three starter agents to create, the bug handler first
//   "auto"        exactly one offline agent: `id`, chosen without asking
//   "pick"        several offline agents: `options`, most recently active first
//   "all-live"    every known agent is online: `options` to fork one ("Fork <id>", "live (...)")
//   "resolve"     an id asked for by name: `id` and `online`, or an `error` text
// Options are objects {"label": ..., "description": ...}.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kro_stand_in/agent_id.h"
#include "kro_stand_in/live_session.h"
#include "kro_stand_in/utc_time.h"

namespace kro {

// An agent of the repo's registry together with the state of its session.
struct KnownAgent {
    AgentId id;
    std::optional<UtcSeconds> last_active;
    SessionStatus session;
};

// Most recently active first; agents without a known time last; equal times by id.
void sort_by_recency(std::vector<KnownAgent>& agents);

// The answer for the repo's agents, in any order; `now` dates the descriptions.
nlohmann::json decide_pick_spec(std::vector<KnownAgent> agents, UtcSeconds now);

// The answer for `--resolve <requested>`. A requested text that is not a plain identifier, or
// that names no known agent, gives an `error` member and nothing is looked up.
nlohmann::json resolve_pick_spec(std::string_view requested, const std::vector<KnownAgent>& agents, UtcSeconds now);

}  // namespace kro
