// A JSON object written into a string by a scope object: opened when the scope is made and closed
// when it ends, with every key and string escaped here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace harness {

// The one spacing of the JSON report: "{ ", members separated by ", ", ": " after each key and
// " }" at the end; an object without members is "{}". Members appear in the order they are added.
class JsonObject {
public:
    // Appends "{" to out, which outlives the object.
    explicit JsonObject(std::string& out) : out_(out) { out_ += '{'; }
    ~JsonObject() { out_ += empty_ ? "}" : " }"; }
    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;

    // A string escaped by json_escaped (text.h): bytes that are not UTF-8 are copied as they are,
    // so a writer decodes text that may hold them (captured output) before handing it over.
    JsonObject& string(std::string_view key, std::string_view value);
    JsonObject& number(std::string_view key, std::uint64_t value);
    // The shortest decimal that reads back as the same double, never in exponent form: 0.5, 2.
    JsonObject& decimal(std::string_view key, double value);
    JsonObject& boolean(std::string_view key, bool value);

private:
    // The key and the value's text as it is.
    JsonObject& member(std::string_view key, std::string_view value_text);

    std::string& out_;
    bool empty_ = true;
};

}  // namespace harness
