// harness/text.h alone: quoting, escapes and numbers as messages write them.
#include "harness/text.h"

#include "headers_in_use.h"

std::string text_in_use() {
    const auto number = harness::parse_i32("42");
    return harness::quoted_text("a\tb") + " " + harness::hex_escape(0x1b) + " " +
           harness::replace_all("a-b-c", "-", "+") + " " + std::to_string(number ? *number : -1);
}
