// Read-only access to the members of a parsed JSON document, as the picker cases read it: member
// access never fails by itself (a missing member, or access on a non-object, yields null); a value
// equals a text only when it is a string with exactly that content; taking a value as an array or
// a string yields nothing for any other type.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "harness/source_location.h"

#include <nlohmann/json.hpp>

namespace golden_live {

// A view of one value inside a document that outlives it.
class JsonValue {
public:
    explicit JsonValue(const nlohmann::json& value) : value_(&value) {}

    // The member's value, or null when it is missing or this is not an object.
    JsonValue operator[](std::string_view name) const;
    // Whether this is an object holding `name`, whatever its value, null included.
    bool has_member(std::string_view name) const;
    std::optional<std::vector<JsonValue>> as_array() const;
    std::optional<std::string> as_string() const;

    const nlohmann::json& json() const { return *value_; }

    friend bool operator==(const JsonValue& value, std::string_view text) {
        return value.value_->is_string() && value.value_->get_ref<const std::string&>() == text;
    }

private:
    const nlohmann::json* value_;
};

// The text, trimmed of Unicode white space, parsed as exactly one document; otherwise the case
// stops with the expect form: the wording, ": " and the reader's error (json_debug.h).
nlohmann::json expect_json(std::string_view text, std::string_view wording,
                           harness::SourceLocation location = harness::SourceLocation::current());

// The value in the debug notation of json_debug.h; found by the checks' argument-dependent lookup.
std::string render_debug(const JsonValue& value);

}  // namespace golden_live
