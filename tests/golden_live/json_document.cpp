/*
 * Implements JsonValue's lookups over a borrowed document. A failed member lookup returns a view
 * of one file-scope null, so callers can chain operator[] without checks. An array becomes views
 * into the same document, one per element. expect_json trims, parses and stops the case on
 * failure.
 */
#include "tests/golden_live/json_document.h"

#include "harness/checks.h"
#include "harness/text.h"
#include "tests/golden_live/json_debug.h"

namespace golden_live {
namespace {
// Static lifetime, so views of a missing member never dangle.
const nlohmann::json null_value;
}

JsonValue JsonValue::operator[](std::string_view name) const {
    if (!value_->is_object()) return JsonValue(null_value);
    auto found = value_->find(name);
    return found == value_->end() ? JsonValue(null_value) : JsonValue(*found);
}

bool JsonValue::has_member(std::string_view name) const { return value_->is_object() && value_->contains(name); }

std::optional<std::vector<JsonValue>> JsonValue::as_array() const {
    if (!value_->is_array()) return std::nullopt;
    std::vector<JsonValue> elements;
    for (const auto& element : *value_) elements.emplace_back(element);
    return elements;
}

std::optional<std::string> JsonValue::as_string() const {
    if (!value_->is_string()) return std::nullopt;
    return value_->get<std::string>();
}

nlohmann::json expect_json(std::string_view text, std::string_view wording, harness::SourceLocation location) {
    auto parsed = parse_json(harness::trim_unicode_whitespace(text));
    if (!parsed) harness::fail(std::string(wording) + ": " + render_json_error(parsed.error()), location);
    return std::move(parsed).value();
}

std::string render_debug(const JsonValue& value) { return json_debug(value.json()); }

}  // namespace golden_live
