/*
 * Tests how make_console_output picks an output type, and the pure decisions colour_wanted and
 * no_color_requested. FakeEnvironment is the only source of settings, so the real process
 * environment cannot change results. The fixture writes a small colour description into a
 * per-process temporary database and points TERMINFO and TERMINFO_DIRS at it. Each test then
 * varies TERM, MSYSCON or the colour flag and checks the output's dynamic type with dynamic_cast.
 * Which fallback counts as right depends on whether the platform has an attribute console.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "platform/system.h"
#include "runner/console/console_attribute_terminal.h"
#include "runner/console/console_output.h"
#include "runner/console/terminfo_terminal.h"
#include "unittests/platform/test_environment.h"
#include "unittests/runner/console/compiled_description.h"

namespace harness {
namespace {

// The settings one test hands to make_console_output; the process environment is not read.
class FakeEnvironment {
public:
    // A nullopt value erases the entry, so the variable is unset rather than set to an empty
    // string.
    void set(const char* name, std::optional<std::string> value) {
        if (value) {
            values_[name] = *value;
        } else {
            values_.erase(name);
        }
    }
    // The lambda captures this, so it must not be called after the FakeEnvironment is gone.
    settings::Lookup lookup() const {
        return [this](const std::string& name) -> std::optional<std::string> {
            const auto found = values_.find(name);
            if (found == values_.end()) return std::nullopt;
            return found->second;
        };
    }

private:
    std::map<std::string, std::string> values_;
};

class MakeConsoleOutput : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrently running test processes from sharing a database. Tests
        // within one process reuse the path, with TearDown removing it between them.
        database_ = std::filesystem::temp_directory_path() /
                    ("console_output_test_" + std::to_string(platform::current_process_id()));
        // The g subdirectory is where the lookup looks for a name starting with 'g', such as
        // gl-test.
        std::filesystem::create_directories(database_ / "g");
        auto bytes = terminfo::testing::colour_description().bytes();
        std::ofstream(database_ / "g" / "gl-test", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // MSYSCON is cleared so the mintty fallback stays off unless a test sets it.
        environment_.set("TERMINFO", database_.string());
        environment_.set("TERMINFO_DIRS", database_.string());
        environment_.set("MSYSCON", std::nullopt);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(database_, ignored);
    }

    std::filesystem::path database_;
    FakeEnvironment environment_;
};

TEST_F(MakeConsoleOutput, UsesTheDescriptionThatTermNames) {
    environment_.set("TERM", "gl-test");
    auto output = make_console_output(environment_.lookup(), true);
    auto* terminal = dynamic_cast<TerminfoTerminal*>(output.get());
    ASSERT_NE(terminal, nullptr);
    // 16 comes from the colors number in colour_description, and "test" is the first field of its
    // names.
    EXPECT_EQ(terminal->colour_count(), 16u);
    EXPECT_EQ(terminal->description().names.front(), "test");
}

TEST_F(MakeConsoleOutput, UsesTheMinttyDescriptionWhenTermNamesNoneUnderMintty) {
    // gl-missing has no file, so only the built-in mintty description can produce a
    // TerminfoTerminal here.
    environment_.set("TERM", "gl-missing");
    environment_.set("MSYSCON", "mintty.exe");
    auto output = make_console_output(environment_.lookup(), true);
    auto* terminal = dynamic_cast<TerminfoTerminal*>(output.get());
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(terminal->description().names.front(), "cygwin");
}

// Without a usable description the output is the attribute console where the platform has
// one (Windows), and plain elsewhere.
TEST_F(MakeConsoleOutput, FallsBackSilentlyToTheAttributeConsoleOrPlainOutput) {
    std::filesystem::create_directories(database_ / "b");
    // A file that exists but is not a valid compiled description, so decoding it fails.
    std::ofstream(database_ / "b" / "gl-broken") << "garbage";
    for (std::optional<std::string> term : {std::optional<std::string>(), std::optional<std::string>("gl-missing"),
                                            std::optional<std::string>("gl-broken")}) {
        SCOPED_TRACE(term.value_or("(unset)"));
        environment_.set("TERM", term);
        auto output = make_console_output(environment_.lookup(), true);
        // The expected fallback type depends on the platform, not on which TERM value is set.
        if (testing::has_attribute_console()) {
            EXPECT_NE(dynamic_cast<ConsoleAttributeTerminal*>(output.get()), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<PlainOutput*>(output.get()), nullptr);
        }
    }
}

// An output made without colour is plain whatever the terminal: no description is read, no
// console attribute touched, and the colour calls do nothing.
TEST_F(MakeConsoleOutput, WithoutColourTheOutputIsPlainWhateverTheTerminal) {
    for (std::optional<std::string> term : {std::optional<std::string>(), std::optional<std::string>("gl-test")}) {
        SCOPED_TRACE(term.value_or("(unset)"));
        environment_.set("TERM", term);
        auto output = make_console_output(environment_.lookup(), false);
        ASSERT_NE(dynamic_cast<PlainOutput*>(output.get()), nullptr);
        // Both calls succeed with an engaged optional holding false, meaning nothing was applied.
        const auto applied = output->set_foreground(colour::red);
        const auto reset = output->reset_colours();
        ASSERT_TRUE(applied && reset);
        EXPECT_FALSE(*applied);
        EXPECT_FALSE(*reset);
    }
}

// The colour decision as a pure function of what the run knows; NO_COLOR only speaks for auto.
TEST(ColourDecision, FollowsTheModeTheTerminalAndTheNoColourConvention) {
    struct Row {
        std::string_view label;
        ColorMode mode;
        bool capture_on;
        bool list_mode;
        bool no_color;
        bool terminal;
        bool colour;
    };
    // Listing mode turns colour off even under Always, and Always ignores the terminal, capture
    // and NO_COLOR. Auto needs capture on, a terminal and no NO_COLOR.
    constexpr Row rows[] = {
        {"auto on a terminal", ColorMode::Auto, true, false, false, true, true},
        {"auto off a terminal", ColorMode::Auto, true, false, false, false, false},
        {"auto with capture off", ColorMode::Auto, false, false, false, true, false},
        {"auto with NO_COLOR", ColorMode::Auto, true, false, true, true, false},
        {"always with NO_COLOR", ColorMode::Always, true, false, true, true, true},
        {"always off a terminal", ColorMode::Always, false, false, false, false, true},
        {"never", ColorMode::Never, true, false, false, true, false},
        {"a listing", ColorMode::Always, true, true, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(colour_wanted(row.mode, row.capture_on, row.list_mode, row.no_color, row.terminal), row.colour);
    }
}

TEST(ColourDecision, NoColourCountsOnlyWhenSetAndNotEmpty) {
    struct Row {
        std::optional<std::string> value;
        bool requested;
    };
    // Any non-empty value requests no colour, even "0" or "no"; an empty value counts as unset.
    const Row rows[] = {{std::nullopt, false}, {"", false}, {"1", true}, {"0", true}, {"no", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value.value_or("<unset>"));
        FakeEnvironment environment;
        environment.set("NO_COLOR", row.value);
        EXPECT_EQ(no_color_requested(environment.lookup()), row.requested);
    }
    // Bytes that are not text are still a value that is not empty.
    using Unit = SettingValue::Native::value_type;
    // One unit that is not valid text: the byte 0xFF for one-byte units, and otherwise a lone
    // 0xD800 unit.
    const SettingValue::Native not_text(1, static_cast<Unit>(sizeof(Unit) == 1 ? 0xFF : 0xD800));
    // The lookup returns the value through SettingValue::not_text to show the check does not need
    // decodable text.
    EXPECT_TRUE(no_color_requested([&](const std::string& name) {
        return name == "NO_COLOR" ? SettingValue::not_text(not_text) : SettingValue();
    }));
}

}  // namespace
}  // namespace harness
