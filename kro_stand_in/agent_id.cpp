/*
 * Checks outside text for an agent id and wraps it only when it is a plain identifier.
 */
#include "kro_stand_in/agent_id.h"

#include <algorithm>

namespace kro {

namespace {

bool is_identifier_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

bool is_plain_identifier(std::string_view text) {
    return !text.empty() && text.size() <= max_agent_id_length &&
           std::all_of(text.begin(), text.end(), is_identifier_character);
}

std::optional<AgentId> AgentId::parse(std::string_view text) {
    if (!is_plain_identifier(text)) return std::nullopt;
    // The constructor is private, so every AgentId made from text here has passed the check.
    return AgentId(std::string(text));
}

}  // namespace kro
