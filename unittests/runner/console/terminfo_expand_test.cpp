/*
 * Checks the terminfo parameter expander in four ways. Table rows pair a capability string and its
 * parameters with the exact expected output, and each row gets a fresh StaticVariables. Numeric
 * conversions are checked against the C library's snprintf for the same int. Static variables are
 * shown to persist only within one StaticVariables object. Malformed or ill-typed strings must all
 * fail with the single Expansion error code, which maps to InvalidData. expand_ok wraps expand so
 * that a failure records a test failure and yields a placeholder instead of an output string.
 */
#include "runner/console/terminfo_expand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness/error.h"

namespace harness::terminfo {
namespace {

// One table row; in the rejection table the third field is a reason shown only in the trace, never
// compared with anything.
struct ExpandRow {
    std::string capability;
    std::vector<Value> parameters;
    std::string expected;
};

// The setaf of 256-colour xterm descriptions: 0-7 as 3x, 8-15 as 9x, the rest as 38;5;x.
const std::string xterm_setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";

// Records the error message as a failure when expand fails and returns "<error>", so the caller's
// equality check also fails and shows which row broke.
std::string expand_ok(const std::string& capability, const std::vector<Value>& parameters, StaticVariables& statics) {
    auto result = expand(capability, parameters, statics);
    EXPECT_TRUE(result.has_value()) << result.error().message();
    return result ? *result : std::string("<error>");
}

// The xterm_setaf rows trace the nested conditional: for 12, the test 12<8 is false and 12<16 is
// true, so it writes 9 then 12-8=4, giving "94"; for 100, both tests fail and it writes 38;5;100.
TEST(TerminfoExpand, ExpandsTheParameterLanguage) {
    // Division and remainder truncate toward zero as in C: 0-7=-7 gives -7/2=-3 and -7%2=-1.
    // 2147483647+1 wraps to -2147483648, and dividing that by -1 must give -2147483648 and
    // remainder 0 rather than trap. %p9 past the supplied parameters reads 0. A second %i must not
    // add again, so 1 becomes 2. With a precision, the 0 flag is ignored as printf ignores it, so
    // 7 under %08.3d pads with spaces.
    const std::vector<ExpandRow> rows = {
        {"plain \x1b[0m", {}, "plain \x1b[0m"},
        {"\x1b[3%p1%dm", {1}, "\x1b[31m"},
        {xterm_setaf, {3}, "\x1b[33m"},
        {xterm_setaf, {12}, "\x1b[94m"},
        {xterm_setaf, {100}, "\x1b[38;5;100m"},
        {"100%%", {}, "100%"},
        {"%p1%c%p2%c", {65, 0x1b}, "A\x1b"},
        // printf conversions with flags, width and precision
        {"%p1%o", {8}, "10"},
        {"%p1%x|%p1%X", {255}, "ff|FF"},
        {"%p1%x", {-1}, "ffffffff"},
        {"%p1%#x|%p1%#X|%p1%#o", {255}, "0xff|0XFF|0377"},
        {"%p1%#x|%p1%#o", {0}, "0|0"},
        {"%p1%5d|", {42}, "   42|"},
        {"%p1%:-5d|", {42}, "42   |"},
        {"%p1%05d", {42}, "00042"},
        {"%p1%03d", {-5}, "-05"},
        {"%p1%:+d|%p1% d", {42}, "+42| 42"},
        {"%p1%:+d", {-42}, "-42"},
        {"%p1%.3d|%p1%8.3d|", {-5}, "-005|    -005|"},
        {"%p1%.0d|", {0}, "|"},
        {"%p1%08.3d|", {7}, "     007|"},
        {"%p1%d", {-2147483647 - 1}, "-2147483648"},
        {"%p1%s|%p1%5s|%p1%:-5s|%p1%.2s", {std::string("abc")}, "abc|  abc|abc  |ab"},
        {"%p1%l%d", {std::string("hello")}, "5"},
        // constants and arithmetic
        {"%'x'%d", {}, "120"},
        {"%{12}%{5}%-%d %{3}%{4}%*%d %{7}%{2}%/%d %{7}%{2}%m%d", {}, "7 12 3 1"},
        {"%{0}%{7}%-%{2}%/%d %{0}%{7}%-%{2}%m%d", {}, "-3 -1"},
        {"%{6}%{3}%&%d %{6}%{3}%|%d %{6}%{3}%^%d", {}, "2 7 5"},
        {"%{1}%{2}%<%d%{1}%{2}%>%d%{2}%{2}%=%d", {}, "101"},
        {"%{1}%{0}%A%d%{1}%{0}%O%d%{0}%!%d%{5}%!%d%{0}%~%d", {}, "0110-1"},
        {"%{2147483647}%{1}%+%d", {}, "-2147483648"},
        {"%{2147483647}%{1}%+%{0}%{1}%-%/%d", {}, "-2147483648"},
        {"%{2147483647}%{1}%+%{0}%{1}%-%m%d", {}, "0"},
        // parameters and variables
        {"%p1%p2%+%d", {3, 4}, "7"},
        {"%p9%d", {1}, "0"},
        {"\x1b[%i%p1%d;%p2%dH", {0, 9}, "\x1b[1;10H"},
        {"%i%i%p1%d", {1, 1}, "2"},
        {"%p1%Pa%ga%ga%+%d", {21}, "42"},
        {"%p1%Pz%gz%s", {std::string("text")}, "text"},
        // conditionals
        {"%?%p1%t yes%e no%;", {1}, " yes"},
        {"%?%p1%t yes%e no%;", {0}, " no"},
        {"%?%p1%t yes%;!", {0}, "!"},
        {"%?%p1%t%?%p2%ta%eb%;%ec%;", {1, 1}, "a"},
        {"%?%p1%t%?%p2%ta%eb%;%ec%;", {1, 0}, "b"},
        {"%?%p1%t%?%p2%ta%eb%;%ec%;", {0, 1}, "c"},
        {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {2}, "two"},
        {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {3}, "other"},
        {"%?%p1%t%%;%e100%%%;", {0}, "100%"},  // "%%;" while skipping is no %;
        {"%?%p1%tnever", {0}, ""},             // an unterminated branch ends with the text
    };
    // A fresh StaticVariables per row keeps a %P in one row from being seen by a later row.
    for (const ExpandRow& row : rows) {
        SCOPED_TRACE(row.capability);
        StaticVariables statics;
        EXPECT_EQ(expand_ok(row.capability, row.parameters, statics), row.expected);
    }
}

// The numeric conversions follow printf(3) for an int argument; terminfo spells the '-' and '+'
// flags after a ':'.
TEST(TerminfoExpand, NumericConversionsAgreeWithPrintf) {
    // Each directive follows "%p1%" in the capability and "%" in the printf format, so one string
    // serves both sides.
    const char* const directives[] = {"d",   "o",  "x",  "X",  "5d",  ":-5d", "05d",   ":+d",   " d",    ".3d", "8.3d",
                                      ".0d", "#x", "#X", "#o", "#8x", "#08x", ":-#8o", ":+05d", "08.3d", "# 6d"};
    // The values include both int extremes so that sign, width and the '#' prefix are exercised at
    // the limits.
    const std::int32_t values[] = {0, 1, -1, 7, 42, -42, 255, 4096, 2147483647, -2147483647 - 1};
    for (const char* directive : directives) {
        for (std::int32_t value : values) {
            std::string printf_format = "%" + std::string(directive);
            // Terminfo writes the '-' and '+' flags after ':' but printf does not, so ":-5d"
            // becomes "%-5d" and ":+05d" becomes "%+05d".
            if (printf_format[1] == ':') printf_format.erase(1, 1);
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, printf_format.c_str(), value);
            SCOPED_TRACE(std::string(directive) + " of " + std::to_string(value));
            StaticVariables statics;
            EXPECT_EQ(expand_ok("%p1%" + std::string(directive), {value}, statics), buffer);
        }
    }
}

// Uppercase A is a static variable and lowercase b a dynamic one. The second call sees A as 5 but
// b back at 0, giving "5,0". The fresh object reads 0, showing that statics live in the passed
// object and not globally.
TEST(TerminfoExpand, StaticVariablesOutliveAnExpansionAndDynamicOnesDoNot) {
    StaticVariables statics;
    // Storing into variables writes nothing, so the output is empty.
    EXPECT_EQ(expand_ok("%p1%PA%p1%Pb", {Value{5}}, statics), "");
    EXPECT_EQ(expand_ok("%gA%d,%gb%d", {}, statics), "5,0");
    StaticVariables fresh;
    EXPECT_EQ(expand_ok("%gA%d", {}, fresh), "0");
}

TEST(TerminfoExpand, RejectsMalformedAndIllTypedStrings) {
    const std::vector<ExpandRow> rows = {
        {"%d", {}, "stack underflow"},
        {"%{1}%+", {}, "binary operator with one operand"},
        {"%t", {}, "condition without value"},
        {"%{1}%{0}%/", {}, "division by zero"},
        {"%{1}%{0}%m", {}, "remainder by zero"},
        {"%z", {}, "unknown operation"},
        {"abc%", {}, "lone % at the end"},
        {"%p0", {}, "parameter 0"},
        {"%pa", {}, "parameter letter"},
        {"%p", {}, "parameter number missing"},
        {"%{1}%P1", {}, "bad variable name"},
        {"%g!", {}, "bad variable name"},
        {"%'a", {}, "unterminated character constant"},
        {"%{12", {}, "unterminated integer constant"},
        {"%{}", {}, "empty integer constant"},
        {"%{1a}", {}, "non-digit in integer constant"},
        {"%{2147483648}", {}, "integer constant too large"},
        {"%p1%s", {1}, "%s of a number"},
        {"%p1%d", {std::string("x")}, "%d of a string"},
        {"%p1%c", {std::string("x")}, "%c of a string"},
        {"%p1%l", {1}, "%l of a number"},
        {"%p1%p2%+", {1, std::string("x")}, "arithmetic on a string"},
        {"%p1%t", {std::string("x")}, "condition on a string"},
        {"%i", {std::string("x"), 1}, "%i with a string parameter"},
        {"%p1%10001d", {1}, "width over the limit"},
        {"%p1%.10001d", {1}, "precision over the limit"},
        {"%p1%:5q", {1}, "unknown conversion"},
        {"%p1%5", {1}, "conversion missing"},
    };
    for (const ExpandRow& row : rows) {
        SCOPED_TRACE(row.capability + " (" + row.expected + ")");
        StaticVariables statics;
        auto result = expand(row.capability, row.parameters, statics);
        // The streamed *result is evaluated only when the assertion fails, which is exactly when
        // result holds a value.
        ASSERT_FALSE(result.has_value()) << *result;
        // Every malformed case, whatever its cause, reports the same code, kind and rendered
        // message, so callers cannot tell the causes apart.
        EXPECT_EQ(result.error().code(), terminfo::make_error_code(terminfo::TerminfoErrc::Expansion));
        EXPECT_EQ(error_kind(result.error().code()), ErrorKind::InvalidData);
        EXPECT_EQ(render_error(result.error().code()),
                  "Error { kind: InvalidData, message: \"invalid terminfo capability string\" }");
    }
}

}  // namespace
}  // namespace harness::terminfo
