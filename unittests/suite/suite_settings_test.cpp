/*
 * Tests that read_suite_settings turns named settings into the suite's settings: the defaults when
 * nothing is set, the parsed values when they are valid, and otherwise an InvalidSetting error
 * that names the setting and says what it should be. Each test passes a lookup built from a map or
 * from one non-text value, so the real environment is never read. One test also ties the suite's
 * setting names to the library's golden setup and its prefix.
 */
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

// A name that is absent from the map reads as unset (nullopt), so an empty map stands for an
// environment with none of the settings.
harness::settings::Lookup lookup_of(std::map<std::string, std::string> values) {
    // The map is moved into the closure, so the lookup keeps its own copy after the caller's
    // argument is gone.
    return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
        const auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

TEST(SuiteSettings, NoSettingGivesTheDefaults) {
    const auto read = read_suite_settings(lookup_of({}));
    ASSERT_TRUE(read) << read.error().message();
    const auto& settings = read.value();
    EXPECT_FALSE(settings.bless);
    EXPECT_FALSE(settings.diff);
    EXPECT_FALSE(settings.timeout);
    // 64 shifted left by 20 is 64 MiB, or 67108864 bytes.
    EXPECT_EQ(settings.max_output, std::size_t{64} << 20);
    EXPECT_EQ(settings.golden_directory, "");
}

TEST(SuiteSettings, ValidValuesAreRead) {
    const auto read = read_suite_settings(lookup_of({{"GOLDEN_LIVE_BLESS", "1"},
                                                     {"GOLDEN_LIVE_DIFF", "0"},
                                                     {"GOLDEN_LIVE_TIMEOUT", "2.5"},
                                                     {"GOLDEN_LIVE_MAX_OUTPUT", "4096"},
                                                     {"GOLDEN_LIVE_GOLDEN_DIR", "golden copy/live"}}));
    ASSERT_TRUE(read) << read.error().message();
    const auto& settings = read.value();
    EXPECT_TRUE(settings.bless);
    EXPECT_FALSE(settings.diff);
    // The text 2.5 seconds becomes 2500 milliseconds, so a fractional part is kept and not
    // truncated.
    EXPECT_EQ(settings.timeout, 2500ms);
    EXPECT_EQ(settings.max_output, 4096u);
    // The space inside the name is kept as it stands, and the u8 literal makes the expected path
    // the same UTF-8 text.
    EXPECT_EQ(settings.golden_directory, std::filesystem::path(u8"golden copy/live"));
}

// The names that the suite documents, in the library's golden settings.
TEST(SuiteSettings, TheSettingsCarryTheSuitesPrefix) {
    const harness::GoldenSetup setup = golden_setup();
    for (const auto& [name, rest] : {std::pair{setting_names::bless, harness::golden_settings::bless},
                                     std::pair{setting_names::diff, harness::golden_settings::diff},
                                     std::pair{setting_names::timeout, harness::golden_settings::timeout},
                                     std::pair{setting_names::max_output, harness::golden_settings::max_output},
                                     std::pair{setting_names::golden_dir, harness::golden_settings::golden_dir}}) {
        // Each full name is the setup's prefix joined to the library's short name, so changing
        // either side alone breaks the match.
        EXPECT_EQ(name, setup.settings_prefix + std::string(rest));
    }
    EXPECT_FALSE(setup.diff_by_default);
}

struct InvalidRow {
    const char* name;
    std::string_view value;
    std::string_view message;
};

// Zero is out of range for both the timeout and the output cap. For the cap, a unit suffix, a
// fraction and one past the largest 64-bit value are all refused with the same message.
const InvalidRow invalid_rows[] = {
    {"GOLDEN_LIVE_BLESS", "yes", "the setting GOLDEN_LIVE_BLESS is \"yes\", but it should be 0 or 1"},
    {"GOLDEN_LIVE_DIFF", "2", "the setting GOLDEN_LIVE_DIFF is \"2\", but it should be 0 or 1"},
    {"GOLDEN_LIVE_TIMEOUT", "0",
     "the setting GOLDEN_LIVE_TIMEOUT is \"0\", but it should be a number of seconds from 0.000000001 to 1000000000, "
     "such as 30 or 2.5"},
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
        // Only the row's own setting is set, so the error can come only from that value.
        const auto read = read_suite_settings(lookup_of({{row.name, std::string(row.value)}}));
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message(), row.message);
        // Every refused value carries the same error code, whichever setting it belongs to.
        EXPECT_EQ(read.error().code(), harness::HarnessErrc::InvalidSetting);
    }
}

// A lookup where `name` is set to bytes that are not text and nothing else is set.
harness::settings::Lookup not_text_at(std::string name, harness::SettingValue::Native native) {
    // Every other name gets a default-constructed SettingValue, so only the named setting can
    // cause a failure.
    return [name = std::move(name), native = std::move(native)](const std::string& asked) {
        return asked == name ? harness::SettingValue::not_text(native) : harness::SettingValue();
    };
}

// Bytes that are not UTF-8 (POSIX) or UTF-16 with an unpaired surrogate (Windows).
harness::SettingValue::Native not_text_native() {
    using Unit = harness::SettingValue::Native::value_type;
    // A readable 'g' is followed by one bad unit. 0xFF can never appear in UTF-8, and 0xD800 is a
    // high surrogate with no low surrogate after it.
    harness::SettingValue::Native native(1, Unit('g'));
    native.push_back(static_cast<Unit>(sizeof(Unit) == 1 ? 0xFF : 0xD800));
    return native;
}

TEST(SuiteSettings, ASettingThatIsNotTextIsRefusedByName) {
    const std::string shown = sizeof(harness::SettingValue::Native::value_type) == 1 ? "\"g\\xff\"" : "\"g\\u{d800}\"";
    for (const char* name :
         {"GOLDEN_LIVE_BLESS", "GOLDEN_LIVE_DIFF", "GOLDEN_LIVE_TIMEOUT", "GOLDEN_LIVE_MAX_OUTPUT"}) {
        SCOPED_TRACE(name);
        const auto read = read_suite_settings(not_text_at(name, not_text_native()));
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message(),
                  std::string("the setting ") + name + " is " + shown + ", but it should be valid Unicode text");
    }
}

TEST(SuiteSettings, AGoldenDirectoryThatIsNotTextIsUsedInItsOwnForm) {
    // Unlike the four parsed settings, the golden directory accepts bytes that are not text and
    // keeps them as the path's native form, which is compared unit for unit below.
    const auto read = read_suite_settings(not_text_at("GOLDEN_LIVE_GOLDEN_DIR", not_text_native()));
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read.value().golden_directory.native(), not_text_native());
}

}  // namespace
}  // namespace golden_live
