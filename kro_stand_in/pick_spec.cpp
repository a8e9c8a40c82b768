/*
 * Turns the repo's known agents and their session states into the picker's JSON answer.
 * decide_pick_spec sorts the agents by recency, sets the offline ones apart and chooses the kind
 * by how many there are; resolve_pick_spec answers for one named agent. Online agents are
 * described by their session's pid and start, offline ones by the age of their last activity
 * measured against the caller's `now`.
 */
#include "kro_stand_in/pick_spec.h"

#include <algorithm>
#include <string>
#include <utility>

#include "kro_stand_in/relative_time.h"

namespace kro {

namespace {

using nlohmann::json;

struct Starter {
    const char* label;
    const char* description;
};

// The starters offered to a repo without agents, most useful first.
constexpr Starter starters[] = {
    {"repo-bug-handler", "Triages and fixes bugs reported against this repo"},
    {"feature-builder", "Builds new features from a short brief"},
    {"code-reviewer", "Reviews changes before they are merged"},
};

json option(std::string label, std::string description) {
    return json{{"label", std::move(label)}, {"description", std::move(description)}};
}

std::string activity_description(const KnownAgent& agent, UtcSeconds now) {
    if (!agent.last_active) return "last active unknown";
    return describe_age(now - *agent.last_active);
}

// Examples: pid 4242 without a start gives "live (pid 4242)"; no pid gives "live (pid unknown)"; a
// start appends ", started " and the record's text.
std::string live_description(const KnownAgent& agent) {
    std::string text = "live (";
    if (agent.session.pid) {
        text += "pid " + std::to_string(*agent.session.pid);
    } else {
        text += "pid unknown";
    }
    if (agent.session.started) text += ", started " + *agent.session.started;
    text += ')';
    return text;
}

}  // namespace

void sort_by_recency(std::vector<KnownAgent>& agents) {
    std::sort(agents.begin(), agents.end(), [](const KnownAgent& left, const KnownAgent& right) {
        // Example: agents last active at 12:00, at 10:00 and unknown sort as 12:00, 10:00,
        // unknown; equal times, and two unknowns, fall back to id order.
        if (left.last_active != right.last_active) {
            if (!left.last_active) return false;
            if (!right.last_active) return true;
            return *left.last_active > *right.last_active;
        }
        return left.id < right.id;
    });
}

json decide_pick_spec(std::vector<KnownAgent> agents, UtcSeconds now) {
    if (agents.empty()) {
        json options = json::array();
        for (const auto& starter : starters) options.push_back(option(starter.label, starter.description));
        return json{{"kind", "prompt-new"}, {"options", std::move(options)}};
    }

    sort_by_recency(agents);
    // Pointers into the sorted vector, which is not changed afterwards, so they stay valid and
    // keep the recency order.
    std::vector<const KnownAgent*> offline;
    for (const auto& agent : agents) {
        if (!agent.session.online) offline.push_back(&agent);
    }

    // The kind follows the offline count: none means all online, one is chosen without asking,
    // more are listed. Example: three agents with one offline give "auto" for that agent, and the
    // two online ones are not mentioned.
    if (offline.empty()) {
        json options = json::array();
        for (const auto& agent : agents) {
            options.push_back(option("Fork " + agent.id.text(), live_description(agent)));
        }
        return json{{"kind", "all-live"}, {"options", std::move(options)}};
    }
    if (offline.size() == 1) {
        return json{{"kind", "auto"},
                    {"id", offline.front()->id.text()},
                    {"description", activity_description(*offline.front(), now)}};
    }
    json options = json::array();
    for (const auto* agent : offline) {
        options.push_back(option(agent->id.text(), activity_description(*agent, now)));
    }
    return json{{"kind", "pick"}, {"options", std::move(options)}};
}

json resolve_pick_spec(std::string_view requested, const std::vector<KnownAgent>& agents, UtcSeconds now) {
    // The requested text is outside input: JSON output of it replaces invalid UTF-8 (see the
    // caller's dump), and nothing is built from it unless it is a plain identifier.
    json answer{{"kind", "resolve"}, {"id", std::string(requested)}};
    // The error member is added to an answer that already holds kind and id, so every reply echoes
    // the request.
    const auto id = AgentId::parse(requested);
    if (!id) {
        answer["error"] = "invalid agent id: an id holds 1 to " + std::to_string(max_agent_id_length) +
                          " letters, digits, '-' and '_'";
        return answer;
    }
    // An id absent from `agents` is unknown here even if a session directory for it exists.
    const auto known =
        std::find_if(agents.begin(), agents.end(), [&](const KnownAgent& agent) { return agent.id == *id; });
    if (known == agents.end()) {
        answer["error"] = "unknown agent: no agent with this id is registered in this repo";
        return answer;
    }
    answer["online"] = known->session.online;
    // An online agent is described by its session, an offline one by its last activity.
    answer["description"] = known->session.online ? live_description(*known) : activity_description(*known, now);
    return answer;
}

}  // namespace kro
