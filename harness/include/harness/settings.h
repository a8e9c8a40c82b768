// The names of the harness's environment settings and how a run reads them. Its own share one
// prefix; the shard settings of test runners keep the names those runners give them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "harness/error.h"
#include "harness/expected.h"
#include "harness/setting_value.h"

namespace harness::settings {

// The harness's own settings are named by a prefix that the suite chooses (SuiteHooks) and the
// rest of the name below: GOLDEN_TEST_THREADS for golden_live, whose prefix is the default.
inline constexpr std::string_view default_prefix = "GOLDEN_TEST_";

inline constexpr std::string_view threads = "THREADS";      // worker count
inline constexpr std::string_view min_stack = "MIN_STACK";  // case thread stack, bytes
// Switches of the forms older than the rule (SwitchForm): on, a failure report carries a
// backtrace; the capture is off; the cases are shuffled, a setting read under -Z only.
inline constexpr std::string_view backtrace = "BACKTRACE";        // SwitchForm::AnyTextButZeroOrEmpty
inline constexpr std::string_view nocapture = "NOCAPTURE";        // SwitchForm::AnyTextButZero
inline constexpr std::string_view shuffle = "SHUFFLE";            // SwitchForm::AnyTextButZero
inline constexpr std::string_view shuffle_seed = "SHUFFLE_SEED";  // under -Z only
inline constexpr std::string_view time_unit = "TIME_UNIT";
inline constexpr std::string_view time_integration = "TIME_INTEGRATION";
inline constexpr std::string_view time_doctest = "TIME_DOCTEST";
// Set to any text, "0" and the empty text included, it allows -Z; not a switch.
inline constexpr std::string_view development_build = "DEVELOPMENT_BUILD";
inline constexpr std::string_view total_shards = "TOTAL_SHARDS";  // run one share of the cases
inline constexpr std::string_view shard_index = "SHARD_INDEX";    // which share, from 0
inline constexpr std::string_view junit_file = "JUNIT_FILE";      // a JUnit file beside the report
// A switch of the rule (SwitchForm::ZeroOrOne), read only where the suite leaves the choice to
// it (CaseThreads::Setting): on, the cases run on a fixed set of worker threads; off, the
// default, on a thread each.
inline constexpr std::string_view pool = "POOL";
// A switch of the rule whose default is the suite's: on, the homes that cases let go of are
// removed off the cases' way (home_remover.h); off, before each case's result.
inline constexpr std::string_view background_removal = "BACKGROUND_REMOVAL";

// The shard settings that test runners of common build systems set; the harness's own win.
inline constexpr const char* runner_total_shards = "TEST_TOTAL_SHARDS";
inline constexpr const char* runner_shard_index = "TEST_SHARD_INDEX";
// A file the harness creates (or touches) to tell such a runner that it honours the two above.
inline constexpr const char* runner_shard_status_file = "TEST_SHARD_STATUS_FILE";
// What such runners also set: a filter, a file that exists only while a run is under way, and
// where a JUnit file goes (the harness's own JUNIT_FILE wins).
inline constexpr const char* runner_test_filter = "TESTBRIDGE_TEST_ONLY";
inline constexpr const char* runner_premature_exit_file = "TEST_PREMATURE_EXIT_FILE";
inline constexpr const char* runner_xml_output_file = "XML_OUTPUT_FILE";

// Reads one setting: unset, its text, or a value that is set but is not text (SettingValue).
// Tests hand in their own; one that answers with std::optional<std::string> only knows the first
// two.
using Lookup = std::function<SettingValue(const std::string& name)>;

Lookup process_environment();

// What a run reads its settings through: the lookup, and the prefix of the harness's own names.
class Source {
public:
    Source(Lookup lookup, std::string prefix = std::string(default_prefix))
        : lookup_(std::move(lookup)), prefix_(std::move(prefix)) {}

    // A setting by its full name: a runner's, the terminal's, the suite's.
    SettingValue operator()(const std::string& name) const { return lookup_(name); }
    // One of the harness's own by the rest of its name, e.g. own(settings::threads).
    SettingValue own(std::string_view rest) const { return lookup_(name(rest)); }
    // The prefix followed by `rest`: "GOLDEN_TEST_THREADS" for settings::threads under the default prefix.
    std::string name(std::string_view rest) const { return prefix_ + std::string(rest); }
    const std::string& prefix() const { return prefix_; }
    const Lookup& lookup() const { return lookup_; }

private:
    Lookup lookup_;
    std::string prefix_;
};

// The errors about a setting's value (HarnessErrc::InvalidSetting), the one place their messages
// are made. Every message starts with the setting's name and its value in double quotes
// (SettingValue::quoted()), e.g. `the setting GOLDEN_LIVE_TIMEOUT is "x"`, and goes on with why
// the value cannot be used.

// A value of the wrong form: that start followed by ", but it should be " and `should_be`, e.g.
// the setting GOLDEN_TEST_THREADS is "0", but it should be a positive integer
Error invalid_setting(std::string_view name, const SettingValue& value, std::string_view should_be);

// A setting that must be text but is set to a value that is not, e.g.
// the setting GOLDEN_LIVE_TIMEOUT is "3\xff", but it should be valid Unicode text
Error not_text_setting(std::string_view name, const SettingValue& value);

// A value that cannot be used for another reason: that start followed by `why`, e.g.
// the setting TEST_SHARD_INDEX is "1", but TEST_TOTAL_SHARDS is not set; set both or neither
Error setting_error(std::string_view name, const SettingValue& value, std::string_view why);

// How an on/off setting reads its value. Under every form "1" turns it on, "0" turns it off and
// an unset setting leaves its default (README, "Environment settings").
enum class SwitchForm {
    // The rule of the switches: the empty text also leaves the default; any other text is refused
    // (invalid_setting, "0 or 1"), and so is a value that is not text (not_text_setting).
    ZeroOrOne,
    // Older than the rule, and kept: any text but "0" turns it on, the empty text included; a
    // value that is not text counts as unset. Never refused.
    AnyTextButZero,
    // Older than the rule, and kept: the empty text leaves the default and any other text but "0"
    // turns it on; a value that is not text counts as unset. Never refused.
    AnyTextButZeroOrEmpty,
};

// Reads the switch `name` from its `value`: on or off, or the error that refuses the value.
Expected<bool> read_switch(std::string_view name, const SettingValue& value, bool default_value,
                           SwitchForm form = SwitchForm::ZeroOrOne);

}  // namespace harness::settings
