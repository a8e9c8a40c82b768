// The rows of the option table as a whole: what every row must keep so that the parser, the help
// text and the run's settings agree.
#include "runner/option_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "runner/command_line.h"
#include "runner/run_configuration.h"

namespace harness {
namespace {

TEST(OptionTable, EveryNameBelongsToOneRowAndEveryOptionIsRead) {
    std::set<std::string_view> long_names;
    std::set<char> short_names;
    for (const OptionRow& row : option_table()) {
        SCOPED_TRACE(static_cast<int>(row.id));
        if (!row.long_name.empty()) {
            EXPECT_TRUE(long_names.insert(row.long_name).second) << row.long_name;
        }
        if (row.short_name != '\0') {
            EXPECT_TRUE(short_names.insert(row.short_name).second) << row.short_name;
        }
        if (!row.is_option()) {
            // A setting only: nothing on the command line, read when the run starts.
            EXPECT_EQ(row.read_option, nullptr);
            EXPECT_NE(row.read_setting, nullptr);
            EXPECT_FALSE(row.settings.empty());
            EXPECT_EQ(row.settings_read, SettingsRead::AtRunStart);
        }
        // A row that reads settings when the run starts has a reader for that moment.
        if (!row.settings.empty() && row.settings_read == SettingsRead::AtRunStart) {
            EXPECT_NE(row.read_setting, nullptr);
        }
    }
}

// The alternative of a parse's result that a test looks at, or null when it holds another.
const RunOptions* options_in(const Expected<CommandLineRequest>& result) {
    return result ? std::get_if<RunOptions>(&*result) : nullptr;
}
const Error* error_in(const Expected<CommandLineRequest>& result) { return result ? nullptr : &result.error(); }

// Parses `args` (without the program path) through a lookup that records every name asked for.
struct Recorded {
    ParsedCommandLine parsed;
    std::set<std::string> asked;
};

Recorded parse_recording(std::vector<std::string> args, const std::map<std::string, std::string>& environment,
                         const std::string& prefix) {
    auto asked = std::make_shared<std::set<std::string>>();
    const settings::Source source(
        [asked, environment](const std::string& name) -> std::optional<std::string> {
            asked->insert(name);
            const auto found = environment.find(name);
            if (found == environment.end()) return std::nullopt;
            return found->second;
        },
        prefix);
    args.insert(args.begin(), "suite");
    ParsedCommandLine parsed = parse_command_line(args, source);
    if (const auto* options = options_in(parsed.result)) {
        const auto configuration = read_run_configuration(*options, source);
        EXPECT_TRUE(configuration) << configuration.error().message();
    }
    return {std::move(parsed), *asked};
}

// Every gated option is refused while the switch is off, with the message naming it as a flag or
// an option; with the switch on it is accepted. Its settings are never read while it is refused.
TEST(OptionTable, EveryGatedOptionIsRefusedWhileTheSwitchIsOff) {
    const std::map<std::string, std::string> development{{"GOLDEN_TEST_DEVELOPMENT_BUILD", ""}};
    for (const OptionRow& row : option_table()) {
        if (row.gate != Gate::Unstable) continue;
        SCOPED_TRACE(row.display_name());
        std::vector<std::string> args{"--" + std::string(row.long_name)};
        if (row.takes_value()) args.push_back("1");

        const Recorded closed = parse_recording(args, development, "GOLDEN_TEST_");
        const auto* error = error_in(closed.parsed.result);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->message(), "The \"" + std::string(row.long_name) + "\" " +
                                        (row.takes_value() ? "option" : "flag") +
                                        " is only accepted on the development compiler with -Z unstable-options");

        args.push_back("-Zunstable-options");
        const Recorded open = parse_recording(args, development, "GOLDEN_TEST_");
        EXPECT_TRUE(options_in(open.parsed.result) != nullptr);
    }
    // Without the switch no gated row's setting is read, even when nothing is refused.
    const Recorded plain = parse_recording({"--test-threads=1"}, development, "GOLDEN_TEST_");
    ASSERT_TRUE(options_in(plain.parsed.result) != nullptr);
    for (const OptionRow& row : option_table()) {
        if (row.gate != Gate::Unstable) continue;
        for (const std::string_view setting : row.settings) {
            EXPECT_EQ(plain.asked.count("GOLDEN_TEST_" + std::string(setting)), 0u) << setting;
        }
    }
}

// With every moment open (the switch on, both time options, a run rather than a listing), every
// setting of every row is read under the suite's prefix, and no name under the default prefix is.
TEST(OptionTable, EverySettingIsReadUnderTheSuitesPrefix) {
    const Recorded recorded = parse_recording({"-Zunstable-options", "--report-time", "--ensure-time"},
                                              {{"MY_SUITE_DEVELOPMENT_BUILD", "1"}}, "MY_SUITE_");
    ASSERT_TRUE(options_in(recorded.parsed.result) != nullptr);
    for (const OptionRow& row : option_table()) {
        for (const std::string_view setting : row.settings) {
            EXPECT_EQ(recorded.asked.count("MY_SUITE_" + std::string(setting)), 1u) << setting;
        }
    }
    for (const std::string& name : recorded.asked) {
        EXPECT_FALSE(name.starts_with(settings::default_prefix)) << name;
    }
}

}  // namespace
}  // namespace harness
