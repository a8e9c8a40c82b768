// Reading one JSON document (nlohmann/json does the reading) and the debug notation in which
// failure reports show document values and reader errors.
//
// The notation: Null; Bool(true); Number(3), Number(-1), Number(0.5), Number(2.0) (a fractional
// number always shows a decimal point); String("text") with the escapes of harness::quoted_text;
// Array [elem, elem]; Object {"name": value, "name": value}. Object members stand in ascending
// byte order of their names, the order in which the reader keeps them, not the order in which the
// document wrote them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace golden_live {

std::string json_debug(const nlohmann::json& value);

// Why a text is not one JSON document; line and column are 1-based, as the reader counts them.
struct JsonError {
    std::string problem;
    std::size_t line = 0;
    std::size_t column = 0;
};

// Error("problem", line: 1, column: 5)
std::string render_debug(const JsonError& error);
// problem at line 1 column 5
std::string plain_text(const JsonError& error);

// Exactly one document: anything but white space before or after it is an error.
std::variant<nlohmann::json, JsonError> parse_json(std::string_view text);

}  // namespace golden_live
