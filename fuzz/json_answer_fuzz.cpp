// libFuzzer target for the JSON answers of the picker: one document read from the tool's output
// as the cases read it, its members reached as the cases reach them, and every value or reader
// error rendered in the debug notation of failure reports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "harness/text.h"
#include "tests/golden_live/json_debug.h"
#include "tests/golden_live/json_document.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = golden_live::parse_json(harness::trim_unicode_whitespace(text));
    if (!parsed) {
        require(parsed.error().place().has_value());
        require(!golden_live::render_json_error(parsed.error()).empty());
        require(!golden_live::json_error_text(parsed.error()).empty());
        return 0;
    }
    const nlohmann::json& document = *parsed;
    const std::string notation = golden_live::json_debug(document);
    require(!notation.empty());
    require(harness::is_valid_utf8(notation));

    const golden_live::JsonValue root(document);
    for (const char* member : {"kind", "options", "id", "error", "body_addendum"}) {
        const golden_live::JsonValue value = root[member];
        (void)golden_live::render_debug(value);
        (void)value.as_string();
        if (auto elements = value.as_array()) {
            for (const auto& element : *elements) {
                (void)golden_live::render_debug(element["label"]);
                (void)golden_live::render_debug(element["description"]);
            }
        }
    }
    return 0;
}
