// An agent's id: the one piece of outside text that the tool joins to paths. It is checked once,
// when it enters the tool, and travels as its own type afterwards, so that no path is ever built
// from unchecked text.
#pragma once

#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kro {

constexpr std::size_t max_agent_id_length = 64;

// A plain identifier: 1 to max_agent_id_length ASCII letters, digits, '-' and '_'. Such a name
// can never be ".", "..", absolute, or hold a separator, a drive or a stream name.
bool is_plain_identifier(std::string_view text);

class AgentId {
public:
    // The id, or nothing when `text` is not a plain identifier.
    static std::optional<AgentId> parse(std::string_view text);

    const std::string& text() const { return text_; }

    friend bool operator==(const AgentId&, const AgentId&) = default;
    friend std::strong_ordering operator<=>(const AgentId&, const AgentId&) = default;

private:
    explicit AgentId(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

}  // namespace kro
