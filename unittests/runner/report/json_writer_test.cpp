// The scoped JSON object: the report's spacing, the member kinds and escaping of keys and strings.
#include "runner/report/json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace harness {
namespace {

// A named case: a plain function pointer adds members to a fresh object, and expected is the exact
// text the object appends. Captureless lambdas convert to that pointer, which lets the table be
// constexpr.
struct JsonRow {
    std::string_view what;
    void (*add_members)(JsonObject& object);
    std::string_view expected;
};

constexpr JsonRow json_rows[] = {
    {"an object without members", [](JsonObject&) {}, "{}"},
    {"members in the order added, spaced as the report spaces them",
     [](JsonObject& object) { object.string("type", "test").string("event", "ok"); },
     "{ \"type\": \"test\", \"event\": \"ok\" }"},
    {"numbers, decimals and flags are not quoted",
     [](JsonObject& object) {
         // The largest uint64_t prints in full. Decimals print without a trailing .0 or an
         // exponent: 2 gives 2 and 1e21 gives all twenty-two digits.
         object.number("n", std::numeric_limits<std::uint64_t>::max())
             .decimal("half", 0.5)
             .decimal("whole", 2)
             .decimal("large", 1e21)
             .boolean("yes", true)
             .boolean("no", false);
     },
     "{ \"n\": 18446744073709551615, \"half\": 0.5, \"whole\": 2, \"large\": 1000000000000000000000, "
     "\"yes\": true, \"no\": false }"},
    {"strings escape quotes, backslashes and control bytes and keep other bytes",
     [](JsonObject& object) { object.string("s", "\"\\\b\t\n\f\r\x01\x7f \xC3\xA9\xFF"); },
     "{ \"s\": \"\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u007f \xC3\xA9\xFF\" }"},
    {"keys are escaped too", [](JsonObject& object) { object.boolean("a\"b\n", true); }, "{ \"a\\\"b\\n\": true }"},
};

TEST(JsonObject, WritesEachRow) {
    for (const JsonRow& row : json_rows) {
        SCOPED_TRACE(row.what);
        // The object only appends to the string it is given, so the prefix must survive. The
        // closing brace is written when the object leaves the inner block, which is why the check
        // comes after it.
        std::string text = "before ";
        {
            JsonObject object(text);
            row.add_members(object);
        }
        EXPECT_EQ(text, "before " + std::string(row.expected));
    }
}

}  // namespace
}  // namespace harness
