#include "tests/golden_live/suite_settings.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace golden_live {
namespace {

using namespace std::chrono_literals;

harness::settings::Lookup lookup_of(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
        const auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

TEST(SuiteSettings, NoSettingGivesTheDefaults) {
    const auto read = read_suite_settings(lookup_of({}));
    ASSERT_TRUE(std::holds_alternative<SuiteSettings>(read));
    const auto& settings = std::get<SuiteSettings>(read);
    EXPECT_FALSE(settings.bless);
    EXPECT_FALSE(settings.diff);
    EXPECT_FALSE(settings.timeout);
    EXPECT_EQ(settings.max_output, std::size_t{64} << 20);
    EXPECT_EQ(settings.golden_directory, "");
}

TEST(SuiteSettings, ValidValuesAreRead) {
    const auto read = read_suite_settings(lookup_of({{"GOLDEN_LIVE_BLESS", "1"},
                                                     {"GOLDEN_LIVE_DIFF", "0"},
                                                     {"GOLDEN_LIVE_TIMEOUT", "2.5"},
                                                     {"GOLDEN_LIVE_MAX_OUTPUT", "4096"},
                                                     {"GOLDEN_LIVE_GOLDEN_DIR", "golden copy/live"}}));
    ASSERT_TRUE(std::holds_alternative<SuiteSettings>(read));
    const auto& settings = std::get<SuiteSettings>(read);
    EXPECT_TRUE(settings.bless);
    EXPECT_FALSE(settings.diff);
    EXPECT_EQ(settings.timeout, 2500ms);
    EXPECT_EQ(settings.max_output, 4096u);
    EXPECT_EQ(settings.golden_directory, std::filesystem::path(u8"golden copy/live"));
}

struct TimeoutRow {
    std::string_view text;
    std::optional<std::chrono::nanoseconds> expected;
};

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
    {"0.000000001", 1ns},                // the smallest
    {"1000000000", 1'000'000'000s},      // the largest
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

TEST(SuiteSettings, TheTimeLimitIsADecimalNumberOfSecondsAboveZero) {
    for (const TimeoutRow& row : timeout_rows) {
        SCOPED_TRACE(std::string(row.text));
        const auto read = read_suite_settings(lookup_of({{"GOLDEN_LIVE_TIMEOUT", std::string(row.text)}}));
        if (row.expected) {
            ASSERT_TRUE(std::holds_alternative<SuiteSettings>(read)) << std::get<std::string>(read);
            EXPECT_EQ(std::get<SuiteSettings>(read).timeout, row.expected);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(read));
            EXPECT_EQ(std::get<std::string>(read),
                      "the setting GOLDEN_LIVE_TIMEOUT is \"" + std::string(row.text) +
                          "\", but it should be a number of seconds from 0.000000001 to 1000000000, such as 30 "
                          "or 2.5");
        }
    }
}

struct OutputBoundRow {
    std::string_view text;
    std::size_t expected;
};

// Beyond what memory holds a bound keeps everything all the same.
constexpr OutputBoundRow output_bound_rows[] = {
    {"1", 1},
    {"+4096", 4096},
    {"004096", 4096},
    {"9223372036854775807", SIZE_MAX / 2},
    {"9223372036854775808", SIZE_MAX / 2},
    {"18446744073709551615", SIZE_MAX / 2},
};

TEST(SuiteSettings, TheOutputBoundIsAnyWholeNumberOfBytesAboveZero) {
    for (const OutputBoundRow& row : output_bound_rows) {
        SCOPED_TRACE(std::string(row.text));
        const auto read = read_suite_settings(lookup_of({{"GOLDEN_LIVE_MAX_OUTPUT", std::string(row.text)}}));
        ASSERT_TRUE(std::holds_alternative<SuiteSettings>(read)) << std::get<std::string>(read);
        EXPECT_EQ(std::get<SuiteSettings>(read).max_output, row.expected);
    }
}

struct InvalidRow {
    const char* name;
    std::string_view value;
    std::string_view message;
};

const InvalidRow invalid_rows[] = {
    {"GOLDEN_LIVE_BLESS", "yes", "the setting GOLDEN_LIVE_BLESS is \"yes\", but it should be 0 or 1"},
    {"GOLDEN_LIVE_DIFF", "2", "the setting GOLDEN_LIVE_DIFF is \"2\", but it should be 0 or 1"},
    {"GOLDEN_LIVE_MAX_OUTPUT", "0",
     "the setting GOLDEN_LIVE_MAX_OUTPUT is \"0\", but it should be a whole number of bytes from 1 to "
     "18446744073709551615"},
    {"GOLDEN_LIVE_MAX_OUTPUT", "64M",
     "the setting GOLDEN_LIVE_MAX_OUTPUT is \"64M\", but it should be a whole number of bytes from 1 to "
     "18446744073709551615"},
    {"GOLDEN_LIVE_MAX_OUTPUT", "1.5",
     "the setting GOLDEN_LIVE_MAX_OUTPUT is \"1.5\", but it should be a whole number of bytes from 1 to "
     "18446744073709551615"},
    {"GOLDEN_LIVE_MAX_OUTPUT", "18446744073709551616",
     "the setting GOLDEN_LIVE_MAX_OUTPUT is \"18446744073709551616\", but it should be a whole number of bytes "
     "from 1 to 18446744073709551615"},
};

TEST(SuiteSettings, AnInvalidValueIsNamedWithWhatItShouldBe) {
    for (const InvalidRow& row : invalid_rows) {
        SCOPED_TRACE(row.name);
        const auto read = read_suite_settings(lookup_of({{row.name, std::string(row.value)}}));
        ASSERT_TRUE(std::holds_alternative<std::string>(read));
        EXPECT_EQ(std::get<std::string>(read), row.message);
    }
}

// A lookup where `name` is set to bytes that are not text and nothing else is set.
harness::settings::Lookup not_text_at(std::string name, harness::SettingValue::Native native) {
    return [name = std::move(name), native = std::move(native)](const std::string& asked) {
        return asked == name ? harness::SettingValue::not_text(native) : harness::SettingValue();
    };
}

// Bytes that are not UTF-8 (POSIX) or UTF-16 with an unpaired surrogate (Windows).
harness::SettingValue::Native not_text_native() {
    using Unit = harness::SettingValue::Native::value_type;
    harness::SettingValue::Native native(1, Unit('g'));
    native.push_back(static_cast<Unit>(sizeof(Unit) == 1 ? 0xFF : 0xD800));
    return native;
}

TEST(SuiteSettings, ASettingThatIsNotTextIsRefusedByName) {
    const std::string shown = sizeof(harness::SettingValue::Native::value_type) == 1 ? "\"g\\xff\"" : "\"g\\u{d800}\"";
    for (const char* name : {"GOLDEN_LIVE_BLESS", "GOLDEN_LIVE_DIFF", "GOLDEN_LIVE_TIMEOUT", "GOLDEN_LIVE_MAX_OUTPUT"}) {
        SCOPED_TRACE(name);
        const auto read = read_suite_settings(not_text_at(name, not_text_native()));
        ASSERT_TRUE(std::holds_alternative<std::string>(read));
        EXPECT_EQ(std::get<std::string>(read),
                  std::string("the setting ") + name + " is " + shown + ", but it should be valid Unicode text");
    }
}

TEST(SuiteSettings, AGoldenDirectoryThatIsNotTextIsUsedInItsOwnForm) {
    const auto read = read_suite_settings(not_text_at("GOLDEN_LIVE_GOLDEN_DIR", not_text_native()));
    ASSERT_TRUE(std::holds_alternative<SuiteSettings>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<SuiteSettings>(read).golden_directory.native(), not_text_native());
}

}  // namespace
}  // namespace golden_live
