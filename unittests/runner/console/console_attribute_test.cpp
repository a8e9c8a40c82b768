/*
 * Tests console_attribute's colour mapping and ConsoleAttributeTerminal. The map is checked as a
 * swap that is its own inverse, and the attribute word is checked in both directions: read into
 * Colours and composed back, round-tripping every low byte. RecordingConsole stands in for both
 * the console host and the output sink. It appends every write, flush and attribute change to one
 * log, so a test can assert their exact interleaving. A configurable flush error checks that
 * colour changes go ahead even when the flush before them fails.
 */
#include "runner/console/console_attribute.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runner/console/console_attribute_terminal.h"
#include "runner/console/console_output.h"

namespace harness {
namespace {

using console_attribute::Colours;

TEST(ConsoleAttribute, MapSwapsRedAndBlueAndIsItsOwnInverse) {
    // Bits 0 and 2 trade places and bit 1 stays. So 1 (001) maps to 4 (100) and 3 to 6, while 0,
    // 2, 5 and 7, whose two outer bits are equal, map to themselves.
    const std::uint8_t expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (std::uint8_t colour = 0; colour < 8; ++colour) {
        EXPECT_EQ(console_attribute::map_colour(colour), expected[colour]);
        EXPECT_EQ(console_attribute::map_colour(console_attribute::map_colour(colour)), colour);
    }
}

struct AttributeRow {
    std::optional<std::uint16_t> attribute;
    Colours colours;
};

// The low nibble is the foreground and the next nibble the background; each has its low three bits
// mapped and bit 3 kept as intensity. For 0x4E, E = 8 + 6 and 6 maps to 3, giving 11; the
// background 4 maps to 1.
TEST(ConsoleAttribute, ReadsDefaultColoursFromTheAttributeWord) {
    const AttributeRow rows[] = {
        {std::nullopt, {7, 0}},  // the console could not be read
        {0x07, {7, 0}},          // grey on black
        {0x1F, {15, 4}},         // bright white on blue
        {0x4E, {11, 1}},         // bright yellow on red
        {0xF0, {0, 15}},         // black on bright white
        {0x8012, {2, 4}},        // green on blue; bits above the colours do not matter
    };
    for (const AttributeRow& row : rows) {
        // 0xFFFF marks the row without an attribute, since the optional cannot be printed
        // directly.
        SCOPED_TRACE(row.attribute.value_or(0xFFFF));
        EXPECT_EQ(console_attribute::colours_from_attribute(row.attribute), row.colours);
    }
}

TEST(ConsoleAttribute, ComposesTheAttributeWord) {
    // attribute_for reverses the reading. For {9, 4}: 9 = 8 + 1 and 1 maps to 4, giving C;
    // background 4 maps to 1; so the word is 0x1C.
    const std::pair<Colours, std::uint16_t> rows[] = {
        {{1, 0}, 0x04}, {{2, 0}, 0x02},   {{3, 0}, 0x06},  {{6, 0}, 0x03},
        {{9, 4}, 0x1C}, {{15, 15}, 0xFF}, {{1, 14}, 0xB4},
    };
    for (const auto& [colours, attribute] : rows) {
        EXPECT_EQ(console_attribute::attribute_for(colours), attribute);
    }
    // Only the low byte round-trips; higher bits are dropped on reading, as the 0x8012 row shows.
    for (std::uint16_t word = 0; word < 256; ++word) {
        EXPECT_EQ(console_attribute::attribute_for(console_attribute::colours_from_attribute(word)), word);
    }
}

// Logs what reaches the console, writes and attribute changes in one order.
class RecordingConsole {
public:
    class Host final : public platform::ConsoleHost {
    public:
        Host(RecordingConsole& console, std::optional<std::uint16_t> attribute)
            : console_(console), attribute_(attribute) {}
        // Returns the fixed starting attribute, or none to act as a console that cannot be read.
        std::optional<std::uint16_t> text_attribute() override { return attribute_; }
        void set_text_attribute(std::uint16_t attribute) override {
            char text[16];
            // Two uppercase hex digits, so a logged value compares directly with words such as
            // 0x14.
            std::snprintf(text, sizeof text, "attribute %02X", attribute);
            console_.log.emplace_back(text);
        }

    private:
        RecordingConsole& console_;
        std::optional<std::uint16_t> attribute_;
    };

    class Sink final : public OutputSink {
    public:
        explicit Sink(RecordingConsole& console) : console_(console) {}
        std::error_code write(std::string_view bytes) override {
            console_.log.push_back("write " + std::string(bytes));
            return {};
        }
        // Logs every flush and returns flush_error, which is empty unless a test sets it.
        std::error_code flush() override {
            console_.log.emplace_back("flush");
            return console_.flush_error;
        }

    private:
        RecordingConsole& console_;
    };

    // Host and Sink hold references back to this object, so the console must outlive the returned
    // terminal.
    ConsoleAttributeTerminal output(std::optional<std::uint16_t> attribute) {
        return ConsoleAttributeTerminal(std::make_unique<Host>(*this, attribute), std::make_unique<Sink>(*this));
    }

    std::vector<std::string> log;
    std::error_code flush_error;
};

using Log = std::vector<std::string>;

// Red keeps the starting blue background: red 1 maps to 4, giving 0x14. The restore writes the
// starting 0x1E again. A flush comes before each attribute change, so earlier text is out before
// the colour switches.
TEST(ConsoleAttributeTerminal, FlushesBeforeEveryChangeAndRestoresTheStartingColours) {
    RecordingConsole console;
    auto output = console.output(0x1E);  // yellow on blue
    ASSERT_FALSE(put_plain(output, "test x ... "));
    ASSERT_FALSE(put_coloured(output, "FAILED", colour::red));
    ASSERT_FALSE(put_plain(output, "\n"));
    EXPECT_EQ(console.log, (Log{"write test x ... ", "flush", "flush", "attribute 14", "write FAILED", "flush",
                                "attribute 1E", "flush", "write \n", "flush"}));
}

TEST(ConsoleAttributeTerminal, StartsFromWhiteOnBlackWithoutAReadableConsole) {
    RecordingConsole console;
    auto output = console.output(std::nullopt);
    ASSERT_FALSE(put_coloured(output, "ok", colour::green));
    // Without a readable attribute the start is grey on black {7, 0}, so green is 02 and the
    // restore is 07.
    EXPECT_EQ(console.log, (Log{"flush", "attribute 02", "write ok", "flush", "attribute 07", "flush"}));
}

TEST(ConsoleAttributeTerminal, ChangesColoursEvenWhenTheFlushBeforeFails) {
    RecordingConsole console;
    console.flush_error = std::make_error_code(std::errc::broken_pipe);
    ConsoleAttributeTerminal terminal(std::make_unique<RecordingConsole::Host>(console, 0x07),
                                      std::make_unique<RecordingConsole::Sink>(console));
    // Cyan 6 maps to 3 on background 0, giving attribute 03. The flush error does not stop the
    // change, and set_foreground still reports it as applied.
    auto applied = terminal.set_foreground(colour::cyan);
    ASSERT_TRUE(applied.has_value());
    EXPECT_TRUE(*applied);
    auto reset = terminal.reset_colours();
    ASSERT_TRUE(reset.has_value());
    EXPECT_TRUE(*reset);
    EXPECT_EQ(console.log, (Log{"flush", "attribute 03", "flush", "attribute 07"}));
    // The sink's flush error reaches the caller through flush(), not through the colour calls.
    EXPECT_EQ(terminal.flush(), console.flush_error);
}

}  // namespace
}  // namespace harness
