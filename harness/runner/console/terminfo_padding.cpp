/*
 * Removes padding requests in one left-to-right pass, copying every other byte into a result
 * reserved at the input's size. at() reads past the end as a NUL byte, so the scans for digits,
 * the point and the flags stop at the end without bounds checks.
 */
#include "runner/console/terminfo_padding.h"

namespace harness::terminfo {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string without_padding(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
    while (i < text.size()) {
        if (text[i] != '$') {
            result += text[i++];
            continue;
        }
        ++i;
        if (at(i) != '<') {
            result += '$';
            if (i < text.size()) result += text[i++];
            continue;
        }
        ++i;
        // Example: "$<x>" stays "$<x>", while "a$<5*>b" becomes "ab".
        if ((!is_digit(at(i)) && at(i) != '.') || text.find('>', i) == std::string_view::npos) {
            result += "$<";
            continue;
        }
        while (is_digit(at(i))) ++i;
        if (at(i) == '.') {
            ++i;
            while (is_digit(at(i))) ++i;
        }
        while (at(i) == '*' || at(i) == '/') ++i;
        // The byte after the delay and its flags: the closing '>' of a well-formed request.
        if (i < text.size()) ++i;
    }
    return result;
}

}  // namespace harness::terminfo
