/*
 * Reads a repository's agent registry file and parses its JSON into an AgentRegistry. A missing
 * file is an empty registry; otherwise the text must be a JSON object with integer version 2, and
 * each entry with a valid id is kept once.
 */
#include "kro_stand_in/agent_registry.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "kro_stand_in/kro_error.h"
#include "kro_stand_in/state_paths.h"

namespace kro {

namespace {

constexpr int registry_version = 2;

bool already_listed(const AgentRegistry& registry, const AgentId& id) {
    return std::any_of(registry.agents.begin(), registry.agents.end(),
                       [&](const RegisteredAgent& agent) { return agent.id == id; });
}

}  // namespace

Expected<AgentRegistry> parse_agent_registry(std::string_view text) {
    const auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) return make_error_code(KroErrc::InvalidJson);
    if (!document.is_object()) return make_error_code(KroErrc::MalformedRegistry);
    const auto version = document.find("version");
    // A missing version, a string or a float such as 2.0 is refused as unsupported.
    if (version == document.end() || !version->is_number_integer() || *version != registry_version) {
        return make_error_code(KroErrc::UnsupportedRegistryVersion);
    }

    AgentRegistry registry;
    const auto ids = document.find("ids");
    // A registry without an ids member is empty, not an error.
    if (ids == document.end()) return registry;
    if (!ids->is_array()) return make_error_code(KroErrc::MalformedRegistry);
    for (const auto& entry : *ids) {
        // An entry that is not an object or has no string id is skipped silently; a string id that
        // fails AgentId::parse is kept in refused_ids.
        if (!entry.is_object()) continue;
        const auto id_member = entry.find("id");
        if (id_member == entry.end() || !id_member->is_string()) continue;
        const auto& id_text = id_member->get_ref<const std::string&>();
        auto id = AgentId::parse(id_text);
        if (!id) {
            registry.refused_ids.push_back(id_text);
            continue;
        }
        // For a repeated id, the first entry and its last_active are kept.
        if (already_listed(registry, *id)) continue;
        std::optional<UtcSeconds> last_active;
        const auto stamp = entry.find("last_active");
        if (stamp != entry.end() && stamp->is_string()) {
            last_active = parse_utc_stamp(stamp->get_ref<const std::string&>());
        }
        registry.agents.push_back({std::move(*id), last_active});
    }
    return registry;
}

Expected<AgentRegistry> read_agent_registry(const std::filesystem::path& repo) {
    const auto path = agent_registry_path(repo);
    std::error_code error;
    // symlink_status does not follow a link, so a dangling link counts as present and is read; any
    // failure other than a missing file is returned.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        if (error && error != std::errc::no_such_file_or_directory) return error;
        return AgentRegistry{};
    }
    auto text = read_text_file(path);
    if (!text) return text.error();
    return parse_agent_registry(*text);
}

}  // namespace kro
