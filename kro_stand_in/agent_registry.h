// The repo's registry of known agents, `.claude/LIVE_AGENT_IDS.json`:
//   {"version":2,"ids":[{"id":"doyle","last_active":"2026-05-10T14:00:00Z"}],"last_used":"doyle"}
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kro_stand_in/agent_id.h"
#include "kro_stand_in/text_file.h"
#include "kro_stand_in/utc_time.h"

namespace kro {

struct RegisteredAgent {
    AgentId id;
    std::optional<UtcSeconds> last_active;  // nothing when missing or not in the timestamp form
};

struct AgentRegistry {
    std::vector<RegisteredAgent> agents;   // in the registry's order, each id once
    std::vector<std::string> refused_ids;  // entries skipped because their id is not plain
};

// Reads a registry document. It must be an object with `version` 2; a missing `ids` is an empty
// registry. An entry whose id is missing, not a string or not a plain identifier is skipped (and
// listed in refused_ids when it is a string); a repeated id keeps its first entry.
Expected<AgentRegistry> parse_agent_registry(std::string_view text);

// The registry of the repo at `repo`; a repo without a registry file knows no agents.
Expected<AgentRegistry> read_agent_registry(const std::filesystem::path& repo);

}  // namespace kro
