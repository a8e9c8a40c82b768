/*
 * Tests the debug notation of parsed JSON values, the reader's error reports and the JsonValue
 * accessor. Each test parses text with parse_json, then checks what json_debug or render_debug
 * write, the line and column a failed parse carries, and the messages that expect_json and
 * harness::check_eq produce. The parsed helper turns a failed parse into a recorded failure and a
 * null document, so a table row keeps going. One test renders a document 200000 arrays deep on a
 * thread with the harness's least case stack.
 */
#include "tests/golden_live/json_debug.h"

#include <gtest/gtest.h>

#include "harness/checks.h"
#include "platform/system.h"
#include "runner/case_stack.h"
#include "tests/golden_live/json_document.h"
#include "unittests/suite/suite_test_support.h"

namespace golden_live {
namespace {

using testing::failure_of;

// On a failed parse the rendered error is recorded and a null document comes back, so the row's
// later checks compare against Null and the loop over rows goes on.
nlohmann::json parsed(std::string_view text) {
    auto result = parse_json(text);
    if (!result) {
        ADD_FAILURE() << render_json_error(result.error());
        return nullptr;
    }
    return *result;
}

struct NotationRow {
    std::string_view json;
    std::string_view notation;
};

// Integers keep their written form up to 18446744073709551615, and 2.0 stays 2.0 instead of
// becoming 2, so the notation shows the document as it was read.
constexpr NotationRow notation_rows[] = {
    {"null", "Null"},
    {"true", "Bool(true)"},
    {"false", "Bool(false)"},
    {"3", "Number(3)"},
    {"-12", "Number(-12)"},
    {"18446744073709551615", "Number(18446744073709551615)"},
    {"0.5", "Number(0.5)"},
    {"2.0", "Number(2.0)"},
    {"\"doyle\"", "String(\"doyle\")"},
    {R"("a\"b\\c\nd")", R"(String("a\"b\\c\nd"))"},
    {"\"caf\u00e9 \u2192\"", "String(\"caf\u00e9 \u2192\")"},
    {"[]", "Array []"},
    {"{}", "Object {}"},
    {R"([1,"x",null])", R"(Array [Number(1), String("x"), Null])"},
    // Members in ascending byte order of their names, whatever order the document used.
    {R"({"kind":"pick","error":null,"Z":[{}]})",
     R"(Object {"Z": Array [Object {}], "error": Null, "kind": String("pick")})"},
};

TEST(JsonDebug, WritesEveryKindOfValueInTheDebugNotation) {
    for (const NotationRow& row : notation_rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(json_debug(parsed(row.json)), row.notation);
    }
}

struct ParseErrorRow {
    std::string_view text;
    std::size_t line;
    std::size_t column;
};

constexpr ParseErrorRow parse_error_rows[] = {
    {"", 1, 1}, {"{\"kind\":", 1, 9}, {"{} x", 1, 4}, {"log line\n{}", 1, 1}, {"{\n\"a\":1\n}\nextra", 4, 1},
};

// A tool may answer with arrays nested far deeper than any real answer; a case thread with the
// least stack the harness gives renders them all the same.
TEST(JsonDebug, WritesDeeplyNestedDocumentsOnACaseThreadsStack) {
    // The expected notation below is built from the same depth, one Array [ and one closing
    // bracket per level.
    constexpr std::size_t depth = 200000;
    const std::string text = std::string(depth, '[') + "{\"a\":[1]}" + std::string(depth, ']');
    std::string notation;
    // The thread gets harness::least_case_stack_size, so the check passes only if reading and
    // rendering this depth fit within the smallest stack a case thread has.
    auto thread = harness::platform::start_native_thread("deep_json", harness::least_case_stack_size, [&] {
        const auto document = parse_json(text);  // read, written and released, never copied
        ASSERT_TRUE(document);
        notation = json_debug(*document);
    });
    ASSERT_TRUE(thread) << thread.error().message();
    EXPECT_FALSE(thread->join());
    std::string expected;
    for (std::size_t i = 0; i < depth; ++i) expected += "Array [";
    expected += "Object {\"a\": Array [Number(1)]}";
    for (std::size_t i = 0; i < depth; ++i) expected += "]";
    // EXPECT_TRUE keeps a failure report to the first 200 characters instead of printing megabytes
    // of notation.
    EXPECT_TRUE(notation == expected) << notation.substr(0, 200);
}

TEST(JsonDebug, ReaderErrorsNameTheProblemLineAndColumn) {
    for (const ParseErrorRow& row : parse_error_rows) {
        SCOPED_TRACE(row.text);
        auto result = parse_json(row.text);
        ASSERT_FALSE(result);
        const harness::Error& error = result.error();
        const std::string problem = error.message();
        EXPECT_FALSE(problem.empty());
        // The message must not carry the library's own exception prefix.
        EXPECT_EQ(problem.find("json.exception"), std::string::npos) << problem;
        ASSERT_TRUE(error.place());
        EXPECT_EQ(error.place()->line, row.line);
        EXPECT_EQ(error.place()->offset, row.column);
        // For the row {} x the rendering is Error(, the quoted message, then line: 1, column: 4
        // and a closing parenthesis.
        EXPECT_EQ(render_json_error(error), "Error(" + harness::quoted_text(problem) +
                                                ", line: " + std::to_string(row.line) +
                                                ", column: " + std::to_string(row.column) + ")");
        EXPECT_EQ(json_error_text(error),
                  problem + " at line " + std::to_string(row.line) + " column " + std::to_string(row.column));
    }
}

TEST(JsonDocument, ExpectJsonTrimsWhiteSpaceAndStopsWithTheExpectForm) {
    // Leading CR LF and spaces and trailing line breaks are dropped before parsing, so the kind
    // member still reads auto.
    EXPECT_EQ(expect_json("\n\r\n  {\"kind\":\"auto\"}\n\n", "valid JSON")["kind"], "auto");
    std::uint_least32_t line = 0;
    auto failure = failure_of([&] {
        // The line is taken just before the failing call so the failure's location can be shown to
        // point at the caller of expect_json, not inside it.
        line = harness::SourceLocation::current().line() + 1;  // the next line
        expect_json("{} x\n", "valid JSON on auto");
    });
    ASSERT_TRUE(failure);
    const auto parsed = parse_json("{} x");
    // The message is the caller's text, a colon, and the same rendering a direct parse of the text
    // without its final line break gives.
    EXPECT_EQ(failure->message(), "valid JSON on auto: " + render_json_error(parsed.error()));
    EXPECT_EQ(failure->location().line(), line);
}

TEST(JsonDocument, MemberAccessNeverFailsAndOnlyStringsEqualTexts) {
    nlohmann::json document =
        parsed(R"({"kind":"auto","n":1,"nul":null,"arr":["auto"],"obj":{"kind":"x"},"body_addendum":null})");
    // Indexing never fails: a missing member, a member of a string and a named member of an array
    // all render as Null. Only a string of exactly that text equals a text, so a number 1, an
    // array holding auto and a missing member never do, even against the empty text.
    JsonValue root(document);
    EXPECT_TRUE(root["kind"] == "auto");
    EXPECT_FALSE(root["kind"] == "Auto");
    EXPECT_FALSE(root["n"] == "1");
    EXPECT_FALSE(root["arr"] == "auto");
    EXPECT_FALSE(root["missing"] == "");
    EXPECT_EQ(render_debug(root["missing"]), "Null");
    EXPECT_EQ(render_debug(root["kind"]["deeper"]), "Null");
    EXPECT_EQ(render_debug(root["arr"]["x"]), "Null");

    // has_member tells a member present with null apart from an absent one, and is false on a
    // string value.
    EXPECT_TRUE(root.has_member("body_addendum"));
    EXPECT_FALSE(root.has_member("absent"));
    EXPECT_FALSE(root["obj"]["kind"].has_member("kind"));

    // as_array and as_string give an empty result for every other type, null and missing members
    // included.
    EXPECT_EQ(root["arr"].as_array()->size(), 1u);
    EXPECT_FALSE(root["obj"].as_array());
    EXPECT_FALSE(root["nul"].as_array());
    EXPECT_FALSE(root["missing"].as_array());
    EXPECT_EQ(root["kind"].as_string(), "auto");
    EXPECT_FALSE(root["n"].as_string());
    EXPECT_FALSE(root["nul"].as_string());
}

TEST(JsonDocument, EqualityFailuresRenderTheDocumentValueAgainstTheQuotedText) {
    nlohmann::json document = parsed(R"({"options":[{"label":"deployah"}],"n":3})");
    JsonValue root(document);
    // check_eq renders the document side in the debug notation and the text side quoted; a third
    // argument follows the heading after a colon.
    auto failure = failure_of([&] { harness::check_eq(root["options"].as_array()->at(0)["label"], "doyle"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "assertion `left == right` failed\n  left: String(\"deployah\")\n right: \"doyle\"");
    failure = failure_of([&] { harness::check_eq(root["kind"], "pick", "wording"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "assertion `left == right` failed: wording\n  left: Null\n right: \"pick\"");
}

}  // namespace
}  // namespace golden_live
