#include "tests/golden_live/json_debug.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "harness/text.h"

namespace golden_live {
namespace {

// A value that holds no other value; arrays and objects are walked by json_debug() itself.
void append_scalar(std::string& out, const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::null:
        case Type::discarded: out += "Null"; return;
        case Type::boolean: out += value.get<bool>() ? "Bool(true)" : "Bool(false)"; return;
        case Type::number_integer: out += "Number(" + std::to_string(value.get<std::int64_t>()) + ")"; return;
        case Type::number_unsigned: out += "Number(" + std::to_string(value.get<std::uint64_t>()) + ")"; return;
        case Type::number_float: {
            std::string digits = harness::shortest_decimal(value.get<double>());
            if (digits.find('.') == std::string::npos) digits += ".0";
            out += "Number(" + digits + ")";
            return;
        }
        case Type::string: out += "String(" + harness::quoted_text(value.get_ref<const std::string&>()) + ")"; return;
        case Type::binary: {
            // Never read from a text; shown as the array of its bytes.
            out += "Array [";
            bool first = true;
            for (const std::uint8_t byte : value.get_binary()) {
                if (!first) out += ", ";
                first = false;
                out += "Number(" + std::to_string(byte) + ")";
            }
            out += "]";
            return;
        }
        case Type::array:
        case Type::object: return;
    }
}

// An array or object being written: the next element to write.
struct OpenContainer {
    const nlohmann::json* container;
    nlohmann::json::const_iterator next;
    bool first = true;
};

std::size_t number_after(std::string_view text, std::string_view marker, std::size_t& position) {
    std::size_t found = text.find(marker, position);
    if (found == std::string_view::npos) return 0;
    const char* begin = text.data() + found + marker.size();
    std::size_t value = 0;
    auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc{}) return 0;
    position = static_cast<std::size_t>(end - text.data());
    return value;
}

// What the reader said, before it becomes the Error of parse_json: line and column as it counts them.
struct JsonProblem {
    std::string problem;
    std::size_t line = 0;
    std::size_t column = 0;

    harness::Error error() const {
        // A text of more lines than a TextPlace counts is placed at the last line it can count.
        const auto line_number = static_cast<std::uint32_t>(std::min<std::size_t>(line, UINT32_MAX));
        return harness::Error(problem).at({line_number, column});
    }
};

// Line and column of the byte before `offset` (the reader's "last read" character), 1-based.
void position_of(std::string_view text, std::size_t offset, JsonProblem& error) {
    offset = std::min(offset, text.size());
    error.line = 1;
    error.column = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++error.line;
            error.column = 0;
        } else {
            ++error.column;
        }
    }
}

// The reader's message is "[json.exception.parse_error.101] parse error at line 1, column 5:
// syntax error while parsing value - ..."; the problem is the part after the position.
JsonProblem from_parse_error(std::string_view text, const nlohmann::json::parse_error& failure) {
    std::string_view message = failure.what();
    JsonProblem error;
    std::size_t position = 0;
    error.line = number_after(message, "at line ", position);
    error.column = number_after(message, ", column ", position);
    std::size_t colon = message.find(": ", position);
    if (error.line == 0 || colon == std::string_view::npos) {
        position_of(text, failure.byte, error);
        std::size_t bracket = message.find("] ");
        error.problem = message.substr(bracket == std::string_view::npos ? 0 : bracket + 2);
        return error;
    }
    error.problem = message.substr(colon + 2);
    return error;
}

}  // namespace

// Walks the document with a stack of its own instead of recursion: a tool may answer with arrays
// nested far deeper than a case thread's stack would take.
std::string json_debug(const nlohmann::json& value) {
    std::string out;
    std::vector<OpenContainer> open;
    const auto begin_value = [&](const nlohmann::json& item) {
        if (item.is_array() || item.is_object()) {
            out += item.is_array() ? "Array [" : "Object {";
            open.push_back({&item, item.cbegin()});
        } else {
            append_scalar(out, item);
        }
    };
    begin_value(value);
    while (!open.empty()) {
        OpenContainer& top = open.back();
        if (top.next == top.container->cend()) {
            out += top.container->is_array() ? "]" : "}";
            open.pop_back();
            continue;
        }
        if (!top.first) out += ", ";
        top.first = false;
        const auto element = top.next++;
        if (top.container->is_object()) {
            out += harness::quoted_text(element.key());
            out += ": ";
        }
        begin_value(*element);  // may grow `open`: `top` is not used after this
    }
    return out;
}

std::string render_json_error(const harness::Error& error) {
    const harness::TextPlace place = error.place().value_or(harness::TextPlace{});
    return "Error(" + harness::quoted_text(error.message()) + ", line: " + std::to_string(place.line) +
           ", column: " + std::to_string(place.offset) + ")";
}

std::string json_error_text(const harness::Error& error) {
    const harness::TextPlace place = error.place().value_or(harness::TextPlace{});
    return error.message() + " at line " + std::to_string(place.line) + " column " + std::to_string(place.offset);
}

harness::Expected<nlohmann::json> parse_json(std::string_view text) {
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& failure) {
        return from_parse_error(text, failure).error();
    } catch (const nlohmann::json::exception& failure) {
        // A number too large for a double: the reader names no position, so the error stands at
        // the end of the text.
        JsonProblem error;
        std::string_view message = failure.what();
        std::size_t bracket = message.find("] ");
        error.problem = message.substr(bracket == std::string_view::npos ? 0 : bracket + 2);
        position_of(text, text.size(), error);
        return error.error();
    }
}

}  // namespace golden_live
