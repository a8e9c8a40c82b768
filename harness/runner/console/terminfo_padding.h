// The padding requests of terminfo(5): `$<` delay `>` inside a capability string, where
// the delay is a number of milliseconds (digits with an optional decimal point and tenth) followed
// by any of `*` (proportional to the lines affected) and `/` (mandatory).
#pragma once

#include <string>
#include <string_view>

namespace harness::terminfo {

// `text` as a terminal receives it when no pad characters are needed: every padding
// request removed and every other byte kept, read as the terminal database's own writer
// reads it. A `$<` that is not followed by a digit or a point, or that has no `>` anywhere after
// it, is kept as text; after the delay and its flags one more byte, normally the `>`, is dropped.
// Applied to expanded strings: a padding request may come out of the expansion.
std::string without_padding(std::string_view text);

}  // namespace harness::terminfo
