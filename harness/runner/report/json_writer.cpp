/*
 * Each typed method turns its value into JSON text and passes it to member, which appends the
 * separator, the escaped key and the text to the shared string. The empty_ flag decides whether
 * the separator is the opening space or a comma.
 */
#include "runner/report/json_writer.h"

#include "harness/text.h"

namespace harness {

JsonObject& JsonObject::string(std::string_view key, std::string_view value) {
    return member(key, "\"" + json_escaped(value) + "\"");
}

JsonObject& JsonObject::number(std::string_view key, std::uint64_t value) { return member(key, std::to_string(value)); }

JsonObject& JsonObject::decimal(std::string_view key, double value) { return member(key, shortest_decimal(value)); }

JsonObject& JsonObject::boolean(std::string_view key, bool value) { return member(key, value ? "true" : "false"); }

JsonObject& JsonObject::member(std::string_view key, std::string_view value_text) {
    // After two members the string reads {"a": 1, "b": 2 with a space after the brace, and the
    // destructor then adds " }".
    out_ += empty_ ? " \"" : ", \"";
    empty_ = false;
    out_ += json_escaped(key);
    out_ += "\": ";
    out_ += value_text;
    return *this;
}

}  // namespace harness
