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

#include <nlohmann/json.hpp>

#include "harness/expected.h"

namespace golden_live {

std::string json_debug(const nlohmann::json& value);

// Exactly one document: anything but white space before or after it is an error. Why a text is not
// one: an Error whose message is the reader's problem, placed where the reader stopped, at its line
// (from 1) and column as it counts them: the bytes of that line it had read, which is the offset of
// the byte after the last one read.
harness::Expected<nlohmann::json> parse_json(std::string_view text);

// The reader's error of parse_json: Error("problem", line: 1, column: 5)
std::string render_json_error(const harness::Error& error);
// The same in a sentence: problem at line 1 column 5
std::string json_error_text(const harness::Error& error);

}  // namespace golden_live
