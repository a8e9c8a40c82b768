// Expansion of parameterised terminfo capability strings: the %-language of terminfo(5).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "harness/error_kind.h"
#include "harness/expected.h"

namespace harness::terminfo {

// A parameter, a stack entry or a variable: a number or a string.
using Value = std::variant<std::int32_t, std::string>;

// The errors of terminal descriptions, in a category of their own; their kind is InvalidData.
enum class TerminfoErrc {
    Expansion = 1,  // "invalid terminfo capability string"
};
const std::error_category& terminfo_category();
std::error_code make_error_code(TerminfoErrc errc);

// The static variables %PA..%PZ / %gA..%gZ. They keep their values from one expansion to the
// next, so a terminal holds one set for all its expansions. All start as the number 0.
struct StaticVariables {
    std::array<Value, 26> values{};
};

// Expands `capability` with up to nine parameters (%p1..%p9; missing ones are the number 0).
// Dynamic variables (%Pa..%Pz) start as 0 in every expansion. Errors (stack underflow, a value
// of the wrong type, division by zero, an unknown or malformed % sequence, a width or precision
// over 10000) are TerminfoErrc::Expansion.
Expected<std::string> expand(std::string_view capability, std::span<const Value> parameters, StaticVariables& statics);

}  // namespace harness::terminfo
