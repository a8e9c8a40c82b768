// The standard capability names of compiled terminfo descriptions, in the order in which a
// compiled file stores their values (term(5)): booleans, numbers, strings.
#pragma once

#include <span>
#include <string_view>

namespace harness::terminfo {

std::span<const std::string_view> boolean_names();
std::span<const std::string_view> number_names();
std::span<const std::string_view> string_names();

}  // namespace harness::terminfo
