// The switch rule: how every on/off setting reads each spelling, through read_switch and through
// the reader of each switch.
#include "harness/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "harness/golden.h"
#include "harness/text.h"
#include "runner/case_pool.h"
#include "runner/command_line.h"
#include "runner/run_configuration.h"
#include "toolkit/home_remover.h"

namespace harness {
namespace {

using settings::SwitchForm;

// Bytes that are not UTF-8 (POSIX) or UTF-16 with an unpaired surrogate (Windows), and how an
// error quotes them.
SettingValue not_text() {
    using Unit = SettingValue::Native::value_type;
    // A 'g' followed by one unit that is not valid text; refusals quote this value through
    // quoted().
    SettingValue::Native native(1, Unit('g'));
    native.push_back(static_cast<Unit>(sizeof(Unit) == 1 ? 0xFF : 0xD800));
    return SettingValue::not_text(native);
}

// A spelling and what each form makes of it with the default off: on, off, or refused.
enum class Read { Off, On, Refused };

// One expected reading per switch form for the same spelling, all read with the default off.
struct SpellingRow {
    const char* label;
    SettingValue value;
    Read zero_or_one;
    Read any_text_but_zero;
    Read any_text_but_zero_or_empty;
};

// The table is built once and shared by both tests that walk it. Under ZeroOrOne only exactly "0"
// and "1" are accepted: " 1", "1\n" and "00" are refused, so nothing is trimmed. A value that is
// not text is refused there but read as off under the other forms.
const std::vector<SpellingRow>& spelling_rows() {
    static const std::vector<SpellingRow> rows = {
        {"unset", SettingValue(), Read::Off, Read::Off, Read::Off},
        {"empty", "", Read::Off, Read::On, Read::Off},
        {"0", "0", Read::Off, Read::Off, Read::Off},
        {"1", "1", Read::On, Read::On, Read::On},
        {"yes", "yes", Read::Refused, Read::On, Read::On},
        {"2", "2", Read::Refused, Read::On, Read::On},
        {"00", "00", Read::Refused, Read::On, Read::On},
        {"space 1", " 1", Read::Refused, Read::On, Read::On},
        {"1 newline", "1\n", Read::Refused, Read::On, Read::On},
        {"false", "false", Read::Refused, Read::On, Read::On},
        {"not text", not_text(), Read::Refused, Read::Off, Read::Off},
    };
    return rows;
}

// Picks the column of the row that matches the form.
Read form_read(const SpellingRow& row, SwitchForm form) {
    switch (form) {
        case SwitchForm::ZeroOrOne: return row.zero_or_one;
        case SwitchForm::AnyTextButZero: return row.any_text_but_zero;
        case SwitchForm::AnyTextButZeroOrEmpty: return row.any_text_but_zero_or_empty;
    }
    // Reached only for a form value outside the three cases above.
    return Read::Refused;
}

// The error of a refused value of the setting `name` under the one rule.
std::string refusal(const std::string& name, const SettingValue& value) {
    // A value that is not text must first be text; any other refused value must be 0 or 1.
    const std::string why = value.is_not_text() ? "valid Unicode text" : "0 or 1";
    return "the setting " + name + " is " + value.quoted() + ", but it should be " + why;
}

TEST(SwitchRule, EachFormReadsEachSpellingAndRefusesOnlyUnderZeroOrOne) {
    for (const SwitchForm form :
         {SwitchForm::ZeroOrOne, SwitchForm::AnyTextButZero, SwitchForm::AnyTextButZeroOrEmpty}) {
        for (const SpellingRow& row : spelling_rows()) {
            SCOPED_TRACE(std::string(row.label) + ", form " + std::to_string(static_cast<int>(form)));
            // The default is false, so rows expected to read Off must come back false rather than
            // as an error.
            const auto read = settings::read_switch("MY_SUITE_SWITCH", row.value, false, form);
            const Read expected = form_read(row, form);
            if (expected == Read::Refused) {
                ASSERT_FALSE(read);
                EXPECT_EQ(read.error().code(), make_error_code(HarnessErrc::InvalidSetting));
                EXPECT_EQ(read.error().message(), refusal("MY_SUITE_SWITCH", row.value));
            } else {
                ASSERT_TRUE(read) << read.error().message();
                EXPECT_EQ(*read, expected == Read::On);
            }
        }
    }
}

// With the default on, unset and empty leave it on under ZeroOrOne. A value that is not text under
// AnyTextButZero also leaves the default, as in the spelling table where it read off with the
// default off. Only "0" turns the switch off.
TEST(SwitchRule, UnsetAndEmptyLeaveADefaultThatIsOnWhileZeroTurnsItOff) {
    struct Row {
        SettingValue value;
        SwitchForm form;
        bool on;
    };
    const Row rows[] = {
        {SettingValue(), SwitchForm::ZeroOrOne, true}, {"", SwitchForm::ZeroOrOne, true},
        {"0", SwitchForm::ZeroOrOne, false},           {"1", SwitchForm::ZeroOrOne, true},
        {"", SwitchForm::AnyTextButZeroOrEmpty, true}, {"0", SwitchForm::AnyTextButZeroOrEmpty, false},
        {"0", SwitchForm::AnyTextButZero, false},      {not_text(), SwitchForm::AnyTextButZero, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value.quoted() + ", form " + std::to_string(static_cast<int>(row.form)));
        const auto read = settings::read_switch("MY_SUITE_SWITCH", row.value, true, row.form);
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_EQ(*read, row.on);
    }
}

// Every switch of the harness read by its own reader, with `value` as its only setting: on or off,
// or the error's message.
struct SwitchSetting {
    std::string name;
    SwitchForm form;
    // Reads the switch through the same reader the harness uses, given a lookup that holds only
    // the setting under test.
    std::function<Expected<bool>(const settings::Lookup&)> read;
};

// Captures by copy, so the returned lookup outlives its arguments. `name` gets `value`, and any
// other name is asked of `others` or, without it, is unset.
settings::Lookup only(const std::string& name, const SettingValue& value, settings::Lookup others = {}) {
    return [=](const std::string& asked) {
        if (asked == name) return value;
        return others ? others(asked) : SettingValue();
    };
}

// Prepends "suite" as the program name before parsing. std::get throws bad_variant_access if the
// parse yields something other than RunOptions.
Expected<bool> parsed_option(const settings::Lookup& lookup, std::vector<std::string> args, bool RunOptions::*field) {
    args.insert(args.begin(), "suite");
    ParsedCommandLine parsed = parse_command_line(args, settings::Source(lookup));
    if (!parsed.result) return std::move(parsed.result).error();
    return std::get<RunOptions>(*parsed.result).*field;
}

// The prefix makes the golden readers look up SORT_SUITE_BLESS and SORT_SUITE_DIFF, the names in
// the table below.
GoldenSetup sort_suite() {
    GoldenSetup setup;
    setup.settings_prefix = "SORT_SUITE_";
    setup.directory = "golden";
    return setup;
}

const std::vector<SwitchSetting>& switch_settings() {
    static const std::vector<SwitchSetting> rows = {
        {"GOLDEN_TEST_POOL", SwitchForm::ZeroOrOne,
         [](const settings::Lookup& lookup) { return cases_run_on_pool(SuiteHooks{}, settings::Source(lookup)); }},
        {"GOLDEN_TEST_BACKGROUND_REMOVAL", SwitchForm::ZeroOrOne,
         [](const settings::Lookup& lookup) { return read_background_removal(settings::Source(lookup), false); }},
        {"SORT_SUITE_BLESS", SwitchForm::ZeroOrOne,
         [](const settings::Lookup& lookup) -> Expected<bool> {
             const auto read = read_golden_settings(sort_suite(), lookup);
             if (!read) return read.error();
             return read->bless;
         }},
        {"SORT_SUITE_DIFF", SwitchForm::ZeroOrOne,
         [](const settings::Lookup& lookup) -> Expected<bool> {
             const auto read = read_golden_settings(sort_suite(), lookup);
             if (!read) return read.error();
             return read->diff;
         }},
        {"GOLDEN_TEST_NOCAPTURE", SwitchForm::AnyTextButZero,
         [](const settings::Lookup& lookup) { return parsed_option(lookup, {}, &RunOptions::capture_off); }},
        {"GOLDEN_TEST_SHUFFLE", SwitchForm::AnyTextButZero,
         [](const settings::Lookup& lookup) {
             // The wrapped lookup sets GOLDEN_TEST_DEVELOPMENT_BUILD to empty and otherwise defers
             // to the row's lookup. -Zunstable-options is passed on the command line.
             const settings::Lookup development = only("GOLDEN_TEST_DEVELOPMENT_BUILD", "", lookup);
             return parsed_option(development, {"-Zunstable-options"}, &RunOptions::shuffle);
         }},
        {"GOLDEN_TEST_BACKTRACE", SwitchForm::AnyTextButZeroOrEmpty,
         [](const settings::Lookup& lookup) -> Expected<bool> {
             // Default RunOptions, so only the environment can change backtraces.
             const auto read = read_run_configuration(RunOptions{}, settings::Source(lookup));
             if (!read) return read.error();
             return read->backtraces;
         }},
    };
    return rows;
}

TEST(SwitchRule, EverySwitchReadsEachSpellingByItsForm) {
    for (const SwitchSetting& setting : switch_settings()) {
        for (const SpellingRow& row : spelling_rows()) {
            SCOPED_TRACE(setting.name + ", " + row.label);
            const auto read = setting.read(only(setting.name, row.value));
            const Read expected = form_read(row, setting.form);
            if (expected == Read::Refused) {
                ASSERT_FALSE(read);
                // The background removal refuses a value that is not text as one that is not 0 or 1.
                const bool says_zero_or_one =
                    row.value.is_not_text() && setting.name == "GOLDEN_TEST_BACKGROUND_REMOVAL";
                // Every other refusal must match the shared refusal wording exactly.
                EXPECT_EQ(read.error().message(), says_zero_or_one
                                                      ? "the setting " + setting.name + " is " + row.value.quoted() +
                                                            ", but it should be 0 or 1"
                                                      : refusal(setting.name, row.value));
            } else {
                ASSERT_TRUE(read) << read.error().message();
                EXPECT_EQ(*read, expected == Read::On);
            }
        }
    }
}

}  // namespace
}  // namespace harness
