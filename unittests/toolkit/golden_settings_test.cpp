/*
 * These tests check how a suite reads its settings through a lookup: the bless and diff switches,
 * the time limit, the per-stream output bound, the output budget and the golden directory. Each
 * test goes through read(), which calls read_golden_settings with a setup prefixed SORT_SUITE_.
 * Tables of raw strings pair each input with its parsed value or with a refusal. A refusal must
 * give an exact message naming the setting, quoting the raw value and stating the accepted range,
 * so the parse rules and their wording are pinned together.
 */
#include "harness/golden.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "unittests/toolkit/golden_test_support.h"

namespace harness {
namespace {

using namespace std::chrono_literals;
using testing::lookup_of;

// The diff default is the only value the tests vary. The prefix and the directory stay fixed, so
// every setting name below begins with SORT_SUITE_.
GoldenSetup sort_suite(bool diff_by_default = false) {
    GoldenSetup setup;
    setup.settings_prefix = "SORT_SUITE_";
    setup.directory = "golden";
    setup.diff_by_default = diff_by_default;
    return setup;
}

// The map is moved into lookup_of. Names not in the map read as unset, so each row can set a
// single setting and leave every other one at its default.
Expected<GoldenSettings> read(std::map<std::string, std::string> values, bool diff_by_default = false) {
    return read_golden_settings(sort_suite(diff_by_default), lookup_of(std::move(values)));
}

TEST(GoldenSettings, ASuiteReadsItsOwnPrefixAndNoOther) {
    // Another suite's settings, invalid ones among them, change nothing here.
    const std::map<std::string, std::string> others = {
        {"GOLDEN_LIVE_BLESS", "1"},      {"GOLDEN_LIVE_DIFF", "yes"},     {"GOLDEN_LIVE_TIMEOUT", "0"},
        {"GOLDEN_LIVE_MAX_OUTPUT", "1"}, {"GOLDEN_LIVE_GOLDEN_DIR", "x"}, {"BLESS", "1"},
        {"SORT_SUITE_BLESSED", "1"},
    };
    const auto defaults = read(others);
    ASSERT_TRUE(defaults) << defaults.error().message();
    const auto& unset = defaults.value();
    EXPECT_FALSE(unset.bless);
    EXPECT_FALSE(unset.diff);
    // timeout is an optional that stays empty when unset. The default output bound is 64 shifted
    // left by 20, which is 67108864 bytes.
    EXPECT_FALSE(unset.timeout);
    EXPECT_EQ(unset.max_output, std::size_t{64} << 20);
    EXPECT_EQ(unset.golden_directory, "");

    auto values = others;
    // insert leaves the other suite's entries in place, so the values read here come from the
    // SORT_SUITE_ names alone.
    values.insert({{"SORT_SUITE_BLESS", "1"},
                   {"SORT_SUITE_DIFF", "1"},
                   {"SORT_SUITE_TIMEOUT", "2.5"},
                   {"SORT_SUITE_MAX_OUTPUT", "4096"},
                   {"SORT_SUITE_GOLDEN_DIR", "golden copy/sort"}});
    const auto own = read(values);
    ASSERT_TRUE(own) << own.error().message();
    const auto& set = own.value();
    EXPECT_TRUE(set.bless);
    EXPECT_TRUE(set.diff);
    EXPECT_EQ(set.timeout, 2500ms);
    EXPECT_EQ(set.max_output, 4096u);
    // The u8 literal builds the expected path from the same text, space included. This shows the
    // directory value is taken whole, not split or trimmed.
    EXPECT_EQ(set.golden_directory, std::filesystem::path(u8"golden copy/sort"));
}

// One row drives both switches at once. diff holds the expected diff result, or empty when the
// value must be refused. bless holds the expected bless result whenever the value is accepted.
struct SwitchRow {
    bool diff_by_default;
    std::optional<std::string> value;  // of both switches; absent: unset
    std::optional<bool> diff;          // absent: refused
    bool bless;
};

// Both switches read "0" and "1"; unset or empty leaves the default, which only the diff takes
// from the setup.
const SwitchRow switch_rows[] = {
    {false, std::nullopt, false, false}, {false, "", false, false},
    {false, "0", false, false},          {false, "1", true, true},
    {true, std::nullopt, true, false},   {true, "", true, false},
    {true, "0", false, false},           {true, "1", true, true},
    {true, "yes", std::nullopt, false},  {false, "2", std::nullopt, false},
    {true, " 1", std::nullopt, false},   {true, "00", std::nullopt, false},
};

TEST(GoldenSettings, TheSwitchesAreZeroOrOneAndEmptyLeavesTheDefault) {
    for (const SwitchRow& row : switch_rows) {
        SCOPED_TRACE(std::string(row.diff_by_default ? "diff by default, " : "no diff by default, ") +
                     (row.value ? quoted_text(*row.value) : "unset"));
        std::map<std::string, std::string> values;
        // Diff is read with only SORT_SUITE_DIFF set, and bless with only SORT_SUITE_BLESS set. A
        // value cannot leak from one switch to the other.
        if (row.value) values["SORT_SUITE_DIFF"] = *row.value;
        const auto diff = read(values, row.diff_by_default);
        std::map<std::string, std::string> bless_values;
        if (row.value) bless_values["SORT_SUITE_BLESS"] = *row.value;
        const auto bless = read(bless_values, row.diff_by_default);
        if (row.diff) {
            ASSERT_TRUE(diff) << diff.error().message();
            EXPECT_EQ(diff.value().diff, *row.diff);
            ASSERT_TRUE(bless) << bless.error().message();
            EXPECT_EQ(bless.value().bless, row.bless);
            // Setting only bless must leave diff at the setup's default. For example, the row
            // {true, "0", ...} gives bless false and diff true.
            EXPECT_EQ(bless.value().diff, row.diff_by_default);
        } else {
            // Refused values include "yes", "2", " 1" and "00". Only the exact strings "0" and "1"
            // count, with no trimming and no leading zeros. The message quotes the value through
            // quoted_text.
            ASSERT_FALSE(diff);
            EXPECT_EQ(diff.error().message(),
                      "the setting SORT_SUITE_DIFF is " + quoted_text(*row.value) + ", but it should be 0 or 1");
            ASSERT_FALSE(bless);
            EXPECT_EQ(bless.error().message(),
                      "the setting SORT_SUITE_BLESS is " + quoted_text(*row.value) + ", but it should be 0 or 1");
        }
    }
}

TEST(GoldenSettings, TheDefaultsFollowTheSetup) {
    EXPECT_FALSE(default_golden_settings(sort_suite(false)).diff);
    EXPECT_TRUE(default_golden_settings(sort_suite(true)).diff);
    EXPECT_FALSE(default_golden_settings(sort_suite(true)).bless);
    // A suite that has not been prepared already carries the setup's default settings and the
    // setup's directory.
    GoldenSuite suite(sort_suite(true));
    EXPECT_TRUE(suite.settings().diff);
    EXPECT_EQ(suite.directory(), "golden");
}

struct TimeoutRow {
    std::string_view text;
    std::optional<std::chrono::nanoseconds> expected;
};

// Digits after the ninth decimal place are cut off, not rounded, which is why 1.0000000019 gives
// 1000000001 ns. For the same reason 0.0000000009 cuts to zero and is refused as not above zero.
// Bounds are 1 ns to 10^9 s inclusive. A single leading plus sign, leading zeros, and a missing
// digit on one side of the point are all accepted.
constexpr TimeoutRow timeout_rows[] = {
    {"30", 30s},
    {"0.25", 250ms},
    {".5", 500ms},
    {"2.", 2s},
    {"+1", 1s},
    {"+.25", 250ms},
    {"00000030", 30s},
    {"1000001", 1'000'001s},
    {"1.000000001", 1'000'000'001ns},
    {"1.0000000019", 1'000'000'001ns},  // digits past nanoseconds add nothing
    {"0.000000001", 1ns},               // the smallest
    {"1000000000", 1'000'000'000s},     // the largest
    {"1000000000.000000000", 1'000'000'000s},
    {"1000000000.000000001", std::nullopt},
    {"1000000001", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"0.0000000009", std::nullopt},
    {"0", std::nullopt},
    {"0.0", std::nullopt},
    {"", std::nullopt},
    {".", std::nullopt},
    {"+", std::nullopt},
    {"++1", std::nullopt},
    {"-1", std::nullopt},
    {"1..5", std::nullopt},
    {"1.5.", std::nullopt},
    {"1e3", std::nullopt},
    {"2 ", std::nullopt},
    {" 2", std::nullopt},
    {"1,5", std::nullopt},
    {"inf", std::nullopt},
};

TEST(GoldenSettings, TheTimeLimitIsADecimalNumberOfSecondsAboveZero) {
    for (const TimeoutRow& row : timeout_rows) {
        SCOPED_TRACE(std::string(row.text));
        const auto settings = read({{"SORT_SUITE_TIMEOUT", std::string(row.text)}});
        if (row.expected) {
            ASSERT_TRUE(settings) << settings.error().message();
            EXPECT_EQ(settings.value().timeout, row.expected);
        } else {
            ASSERT_FALSE(settings);
            // Every refused timeout gets the same message, differing only in the quoted raw text.
            // "", "inf" and "1e3" are all reported the same way.
            EXPECT_EQ(settings.error().message(),
                      "the setting SORT_SUITE_TIMEOUT is \"" + std::string(row.text) +
                          "\", but it should be a number of seconds from 0.000000001 to 1000000000, such as 30 "
                          "or 2.5");
        }
    }
}

// expected is the stored size_t bound, which may be less than the parsed number.
struct OutputBoundRow {
    std::string_view text;
    std::optional<std::size_t> expected;  // absent: refused
};

// Beyond what memory holds a bound keeps everything all the same.
constexpr OutputBoundRow output_bound_rows[] = {
    {"1", 1},
    {"+4096", 4096},
    {"004096", 4096},
    {"9223372036854775807", SIZE_MAX / 2},
    {"9223372036854775808", SIZE_MAX / 2},
    {"18446744073709551615", SIZE_MAX / 2},
    {"0", std::nullopt},
    {"64M", std::nullopt},
    {"1.5", std::nullopt},
    {"18446744073709551616", std::nullopt},
};

// Any whole number up to 18446744073709551615 is accepted. Values above SIZE_MAX / 2 are stored as
// SIZE_MAX / 2: 9223372036854775808 reads the same as 9223372036854775807. One past the 64-bit
// maximum is refused. Suffixes and fractions are refused too.
TEST(GoldenSettings, TheOutputBoundIsAnyWholeNumberOfBytesAboveZero) {
    for (const OutputBoundRow& row : output_bound_rows) {
        SCOPED_TRACE(std::string(row.text));
        const auto settings = read({{"SORT_SUITE_MAX_OUTPUT", std::string(row.text)}});
        if (row.expected) {
            ASSERT_TRUE(settings) << settings.error().message();
            EXPECT_EQ(settings.value().max_output, *row.expected);
        } else {
            ASSERT_FALSE(settings);
            EXPECT_EQ(settings.error().message(),
                      "the setting SORT_SUITE_MAX_OUTPUT is \"" + std::string(row.text) +
                          "\", but it should be a whole number of bytes from 1 to 18446744073709551615");
        }
    }
}

struct OutputBudgetRow {
    std::string_view text;
    std::optional<std::uint64_t> expected;  // absent: refused
};

// Unlike the output bound, the budget is not clamped, so UINT64_MAX is kept exactly. Zero and
// negative values are refused.
constexpr OutputBudgetRow output_budget_rows[] = {
    {"1", 1},
    {"+1048576", 1048576},
    {"18446744073709551615", UINT64_MAX},
    {"0", std::nullopt},
    {"1G", std::nullopt},
    {"-1", std::nullopt},
    {"18446744073709551616", std::nullopt},
};

TEST(GoldenSettings, TheOutputBudgetIsAnyWholeNumberOfBytesAboveZeroAndNoneByDefault) {
    const auto unset = read({});
    ASSERT_TRUE(unset);
    // The budget has no default amount. Unset means nullopt, not a number.
    EXPECT_EQ(unset.value().output_budget, std::nullopt);
    for (const OutputBudgetRow& row : output_budget_rows) {
        SCOPED_TRACE(std::string(row.text));
        const auto settings = read({{"SORT_SUITE_OUTPUT_BUDGET", std::string(row.text)}});
        if (row.expected) {
            ASSERT_TRUE(settings) << settings.error().message();
            EXPECT_EQ(settings.value().output_budget, row.expected);
        } else {
            ASSERT_FALSE(settings);
            EXPECT_EQ(settings.error().message(),
                      "the setting SORT_SUITE_OUTPUT_BUDGET is \"" + std::string(row.text) +
                          "\", but it should be a whole number of bytes from 1 to 18446744073709551615");
        }
    }
}

// A lookup where `name` is set to bytes that are not text and nothing else is set.
settings::Lookup not_text_at(std::string name, SettingValue::Native native) {
    // The name is captured by move. Asking for that name gives SettingValue::not_text, and any
    // other name gives a default SettingValue, which stands for unset.
    return [name = std::move(name), native = std::move(native)](const std::string& asked) {
        return asked == name ? SettingValue::not_text(native) : SettingValue();
    };
}

// Bytes that are not UTF-8 (POSIX) or UTF-16 with an unpaired surrogate (Windows).
SettingValue::Native not_text_native() {
    using Unit = SettingValue::Native::value_type;
    // The readable 'g' before the bad unit means the expected display shows a normal character
    // followed by the escape.
    SettingValue::Native native(1, Unit('g'));
    native.push_back(static_cast<Unit>(sizeof(Unit) == 1 ? 0xFF : 0xD800));
    return native;
}

TEST(GoldenSettings, ASettingThatIsNotTextIsRefusedByNameButTheGoldenDirectoryIsAPath) {
    const std::string shown = sizeof(SettingValue::Native::value_type) == 1 ? "\"g\\xff\"" : "\"g\\u{d800}\"";
    for (const char* name : {"SORT_SUITE_BLESS", "SORT_SUITE_DIFF", "SORT_SUITE_TIMEOUT", "SORT_SUITE_MAX_OUTPUT",
                             "SORT_SUITE_OUTPUT_BUDGET"}) {
        SCOPED_TRACE(name);
        const auto settings = read_golden_settings(sort_suite(), not_text_at(name, not_text_native()));
        ASSERT_FALSE(settings);
        EXPECT_EQ(settings.error().message(),
                  std::string("the setting ") + name + " is " + shown + ", but it should be valid Unicode text");
    }
    // Only the golden directory accepts non-text. It keeps the native units as they are, as a
    // path.
    const auto settings = read_golden_settings(sort_suite(), not_text_at("SORT_SUITE_GOLDEN_DIR", not_text_native()));
    ASSERT_TRUE(settings) << settings.error().message();
    EXPECT_EQ(settings.value().golden_directory.native(), not_text_native());
    // Non-text under another suite's name is never read, so the settings still parse.
    EXPECT_TRUE(read_golden_settings(sort_suite(), not_text_at("GOLDEN_LIVE_BLESS", not_text_native())));
}

}  // namespace
}  // namespace harness
