/*
 * Builds each path by appending fixed components to the given state or repo directory; the
 * per-agent paths reuse the directory functions, so each layout is written in one place.
 */
#include "kro_stand_in/state_paths.h"

namespace kro {

namespace fs = std::filesystem;

fs::path tracked_agents_directory(const fs::path& state) { return state / "psyches" / "tracked" / "agents"; }

fs::path live_context_path(const fs::path& state, const AgentId& id) {
    return tracked_agents_directory(state) / id.text() / "live_context.md";
}

fs::path sessions_directory(const fs::path& state) { return state / "kroery"; }

fs::path session_directory(const fs::path& state, const AgentId& id) { return sessions_directory(state) / id.text(); }

fs::path agent_registry_path(const fs::path& repo) { return repo / ".claude" / "LIVE_AGENT_IDS.json"; }

}  // namespace kro
