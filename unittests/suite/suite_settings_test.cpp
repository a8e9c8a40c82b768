#include "tests/golden_live/suite_settings.h"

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
    EXPECT_EQ(settings.golden_directory, "golden copy/live");
}

struct TimeoutRow {
    std::string_view text;
    std::optional<std::chrono::nanoseconds> expected;
};

constexpr TimeoutRow timeout_rows[] = {
    {"30", 30s},
    {"0.25", 250ms},
    {"1.000000001", 1'000'000'001ns},
    {"1.0000000019", 1'000'000'001ns},  // digits past nanoseconds add nothing
    {"1000000", 1'000'000s},             // the largest
    {"1000000.5", std::nullopt},
    {"0", std::nullopt},
    {"0.0", std::nullopt},
    {"", std::nullopt},
    {"-1", std::nullopt},
    {"+1", std::nullopt},
    {"1.", std::nullopt},
    {".5", std::nullopt},
    {"1e3", std::nullopt},
    {"2 ", std::nullopt},
    {"inf", std::nullopt},
};

TEST(SuiteSettings, TheTimeLimitIsAPositiveDecimalNumberOfSeconds) {
    for (const TimeoutRow& row : timeout_rows) {
        SCOPED_TRACE(std::string(row.text));
        const auto read = read_suite_settings(lookup_of({{"GOLDEN_LIVE_TIMEOUT", std::string(row.text)}}));
        if (row.expected) {
            ASSERT_TRUE(std::holds_alternative<SuiteSettings>(read));
            EXPECT_EQ(std::get<SuiteSettings>(read).timeout, row.expected);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(read));
            EXPECT_EQ(std::get<std::string>(read),
                      "the setting GOLDEN_LIVE_TIMEOUT is \"" + std::string(row.text) +
                          "\", but it should be a number of seconds above 0, such as 30 or 2.5");
        }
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
     "the setting GOLDEN_LIVE_MAX_OUTPUT is \"0\", but it should be a positive whole number of bytes"},
    {"GOLDEN_LIVE_MAX_OUTPUT", "64M",
     "the setting GOLDEN_LIVE_MAX_OUTPUT is \"64M\", but it should be a positive whole number of bytes"},
};

TEST(SuiteSettings, AnInvalidValueIsNamedWithWhatItShouldBe) {
    for (const InvalidRow& row : invalid_rows) {
        SCOPED_TRACE(row.name);
        const auto read = read_suite_settings(lookup_of({{row.name, std::string(row.value)}}));
        ASSERT_TRUE(std::holds_alternative<std::string>(read));
        EXPECT_EQ(std::get<std::string>(read), row.message);
    }
}

}  // namespace
}  // namespace golden_live
