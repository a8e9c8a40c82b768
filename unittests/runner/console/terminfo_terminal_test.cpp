/*
 * Checks how a terminal driven by a decoded terminfo description counts colours, sets the
 * foreground, resets colours and writes coloured text. Each test builds a CompiledDescription with
 * chosen capabilities and decodes it. It then hands the description to a TerminfoTerminal along
 * with a StringSink that captures every written byte. The tests compare both the returned flag or
 * error code and the exact bytes. put_coloured goes through the same terminal and must write the
 * colour sequence, the text and the reset sequence, with a single flush.
 */
#include "runner/console/terminfo_terminal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "harness/error.h"
#include "runner/console/console_output.h"
#include "unittests/runner/console/compiled_description.h"
#include "unittests/support/string_sink.h"

namespace harness {
namespace {

using terminfo::testing::CompiledDescription;

// A decode failure is reported through EXPECT_TRUE, but an empty Description is still returned so
// the calling loop goes on to its remaining rows.
terminfo::Description decoded(const CompiledDescription& compiled) {
    auto description = terminfo::decode(compiled.bytes());
    EXPECT_TRUE(description.has_value());
    return description ? std::move(description).value() : terminfo::Description{};
}

struct CountRow {
    bool setaf;
    bool setab;
    std::optional<std::int32_t> colors;
    std::uint32_t expected;
};

// The rows give a count only when setaf and setab are both present: colors 8 gives 8 and 256 gives
// 256, while a missing colors number, or either string missing, gives 0.
TEST(TerminfoTerminal, CountsColoursOnlyWithBothSetafAndSetab) {
    const CountRow rows[] = {
        {true, true, 8, 8},  {true, true, 256, 256}, {true, true, std::nullopt, 0},
        {true, false, 8, 0}, {false, true, 8, 0},    {false, false, 8, 0},
    };
    for (const CountRow& row : rows) {
        SCOPED_TRACE(std::to_string(row.setaf) + std::to_string(row.setab));
        CompiledDescription compiled;
        if (row.setaf) compiled.set_string("setaf", "\x1b[3%p1%dm");
        if (row.setab) compiled.set_string("setab", "\x1b[4%p1%dm");
        if (row.colors) compiled.set_number("colors", *row.colors);
        EXPECT_EQ(terminfo_colour_count(decoded(compiled)), row.expected);
    }
}

struct ForegroundRow {
    std::int32_t colors;
    TerminalColour colour;
    bool applied;
    std::string written;
};

TEST(TerminfoTerminal, SetsTheForegroundWithTheBrightColourRule) {
    // A colour below the colors number is sent as is. A colour from 8 to 15 on a terminal with
    // fewer than 16 colours is sent as colour minus 8, so 9 writes "\x1b[31m" with 8 or with 4
    // colours. Anything else returns false and writes nothing, such as 16 on 8 colours, 6 on 4
    // colours or 1 on 0 colours.
    const ForegroundRow rows[] = {
        {16, 1, true, "\x1b[31m"}, {16, 9, true, "\x1b[91m"}, {16, 15, true, "\x1b[97m"},         {16, 16, false, ""},
        {8, 2, true, "\x1b[32m"},  {8, 9, true, "\x1b[31m"},  {8, 14, true, "\x1b[36m"},          {8, 16, false, ""},
        {8, 200, false, ""},       {8, 8, true, "\x1b[30m"},  {16, 8, true, "\x1b[90m"},          {4, 6, false, ""},
        {4, 9, true, "\x1b[31m"},  {0, 1, false, ""},         {256, 200, true, "\x1b[38;5;200m"},
    };
    for (const ForegroundRow& row : rows) {
        SCOPED_TRACE(std::to_string(row.colors) + " colours, colour " + std::to_string(row.colour));
        CompiledDescription compiled = terminfo::testing::colour_description();
        compiled.set_number("colors", row.colors);
        // The setaf string branches on the parameter: below 8 it writes 3 and the colour, below 16
        // it writes 9 and colour minus 8, and otherwise it writes 38;5; and the colour. So colour
        // 9 expands to "\x1b[91m" and 200 to "\x1b[38;5;200m".
        compiled.set_string("setaf", "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m");
        std::string text;
        TerminfoTerminal terminal(decoded(compiled), std::make_unique<StringSink>(text));
        auto applied = terminal.set_foreground(row.colour);
        // Every row expects no error, so only the returned flag and the written bytes are
        // compared.
        ASSERT_TRUE(applied.has_value());
        EXPECT_EQ(*applied, row.applied);
        EXPECT_EQ(text, row.written);
    }
}

struct ResetRow {
    bool sgr0;
    bool sgr;
    bool op;
    std::optional<std::string> written;  // none: nothing done
};

// The reset uses sgr0 when present, else sgr with every parameter 0, else op. When none of the
// three exist it returns false and writes nothing.
TEST(TerminfoTerminal, ResetsWithTheFirstOfSgr0SgrOp) {
    const ResetRow rows[] = {
        {true, true, true, "\x1b(B\x1b[m"},
        {false, true, true, "\x1b[0m"},  // sgr with every parameter 0
        {false, false, true, "\x1b[39;49m"},
        {false, false, false, std::nullopt},
    };
    for (const ResetRow& row : rows) {
        SCOPED_TRACE(std::to_string(row.sgr0) + std::to_string(row.sgr) + std::to_string(row.op));
        CompiledDescription compiled = terminfo::testing::colour_description();
        if (!row.sgr0) compiled.set_string("sgr0", std::nullopt);
        if (!row.sgr) compiled.set_string("sgr", std::nullopt);
        if (!row.op) compiled.set_string("op", std::nullopt);
        std::string text;
        TerminfoTerminal terminal(decoded(compiled), std::make_unique<StringSink>(text));
        auto done = terminal.reset_colours();
        ASSERT_TRUE(done.has_value());
        EXPECT_EQ(*done, row.written.has_value());
        EXPECT_EQ(text, row.written.value_or(""));
    }
}

TEST(TerminfoTerminal, AnExpansionErrorIsAnInvalidDataError) {
    CompiledDescription compiled = terminfo::testing::colour_description();
    // The %{0}%/ step divides by the constant 0, so expanding setaf fails.
    compiled.set_string("setaf", "\x1b[3%p1%{0}%/%dm");
    std::string text;
    TerminfoTerminal output(decoded(compiled), std::make_unique<StringSink>(text));
    // The failed expansion comes back as the terminfo Expansion code, which error_kind classifies
    // as InvalidData. Not even "FAILED" reaches the sink once the colour step fails.
    auto error = put_coloured(output, "FAILED", colour::red);
    EXPECT_EQ(error, terminfo::make_error_code(terminfo::TerminfoErrc::Expansion));
    EXPECT_EQ(error_kind(error), ErrorKind::InvalidData);
    EXPECT_EQ(text, "");
}

struct PutColouredRow {
    TerminalColour colour;
    std::string expected;
};

// The exact bytes that the reports' colour tests rely on.
TEST(PutColoured, WritesTheEscapeBytesOfTheDescription) {
    const PutColouredRow rows[] = {
        {colour::red, "\x1b[31mFAILED\x1b(B\x1b[m"},
        {colour::green, "\x1b[32mFAILED\x1b(B\x1b[m"},
        {colour::yellow, "\x1b[33mFAILED\x1b(B\x1b[m"},
        {colour::cyan, "\x1b[36mFAILED\x1b(B\x1b[m"},
    };
    for (const PutColouredRow& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.colour));
        std::string text;
        auto sink = std::make_unique<StringSink>(text);
        StringSink* counted = sink.get();
        TerminfoTerminal output(decoded(terminfo::testing::colour_description()), std::move(sink));
        // put_coloured returns an error code, so false here means success; the single call must
        // flush its fresh sink exactly once.
        ASSERT_FALSE(put_coloured(output, "FAILED", row.colour));
        EXPECT_EQ(text, row.expected);
        EXPECT_EQ(counted->flush_count(), 1u);
    }
}

TEST(PutColoured, WritesTheMinttyEscapeBytes) {
    std::string text;
    // The built-in description is used without decoding. It resets with "\x1b[0m" after each piece
    // of text, and colour 11 comes out as 33, that is 11 minus 8.
    TerminfoTerminal output(terminfo::mintty_description(), std::make_unique<StringSink>(text));
    ASSERT_FALSE(put_coloured(output, "ok", colour::green));
    ASSERT_FALSE(put_coloured(output, "!", 11));  // bright yellow shown as yellow
    EXPECT_EQ(text, "\x1b[32mok\x1b[0m\x1b[33m!\x1b[0m");
}

TEST(PutColoured, WritesOnlyTextWhenTheDescriptionLacksSetab) {
    CompiledDescription compiled = terminfo::testing::colour_description();
    // Without setab the colour count is 0, so only the text is written; the reset strings are
    // removed as well, so no reset bytes can appear either.
    compiled.set_string("setab", std::nullopt);
    compiled.set_string("sgr0", std::nullopt);
    compiled.set_string("sgr", std::nullopt);
    compiled.set_string("op", std::nullopt);
    std::string text;
    TerminfoTerminal output(decoded(compiled), std::make_unique<StringSink>(text));
    ASSERT_FALSE(put_coloured(output, "ok", colour::green));
    EXPECT_EQ(text, "ok");
}

}  // namespace
}  // namespace harness
