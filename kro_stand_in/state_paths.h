// Where the tool's files lie. Paths below the state directory (ZRK_HOME) take an AgentId, never
// text, so a path built here stays inside the directory it names.
#pragma once

#include <filesystem>

#include "kro_stand_in/agent_id.h"

namespace kro {

// <state>/psyches/tracked/agents: one directory per tracked agent.
std::filesystem::path tracked_agents_directory(const std::filesystem::path& state);
// <state>/psyches/tracked/agents/<id>/live_context.md: the agent's live context.
std::filesystem::path live_context_path(const std::filesystem::path& state, const AgentId& id);

// <state>/kroery: one directory per live session.
std::filesystem::path sessions_directory(const std::filesystem::path& state);
// <state>/kroery/<id>: holds `ready` (an empty marker) and `info.json` (the session record).
std::filesystem::path session_directory(const std::filesystem::path& state, const AgentId& id);

// <repo>/.claude/LIVE_AGENT_IDS.json: the agents known in a repo.
std::filesystem::path agent_registry_path(const std::filesystem::path& repo);

}  // namespace kro
