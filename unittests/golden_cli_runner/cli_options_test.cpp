/*
 * Tests read_cli_options, which takes golden_cli's own leading `--cases` and `--program` options
 * and falls back to the GOLDEN_CLI_CASES and GOLDEN_CLI_PROGRAM settings. It hands the rest of the
 * arguments, led by the program name, to the test harness. Help and version flags are noted while
 * staying in the harness's arguments, and options that lack a value are refused.
 */
#include "golden_cli/cli_options.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/path_text.h"
#include "platform/system_conventions.h"

namespace golden_cli {
namespace {

namespace fs = std::filesystem;

// The map is captured by value, so the lookup outlives its argument; an absent name reads as no
// value.
harness::settings::Lookup settings_of(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const std::string& name) -> harness::SettingValue {
        const auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

// An absolute path of the test's system, for programs whose path is kept as given.
const fs::path absolute_program = fs::current_path() / "built" / "kro";
// The same path as argument text, for the options and settings.
const std::string program_text = harness::utf8_of(absolute_program);

struct OptionsRow {
    const char* description;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> settings;
    std::vector<fs::path> cases;
    std::optional<fs::path> program;
    std::vector<std::string> harness_arguments;
    bool help = false;
    bool version = false;
};

TEST(ReadCliOptions, TakesItsOwnLeadingOptionsAndLeavesTheRestToTheHarness) {
    // Two separators in a row leave an empty item between `one` and `two`, which the reading
    // drops.
    const std::string list_of_two = std::string("one") + static_cast<char>(harness::platform::path_list_separator()) +
                                    static_cast<char>(harness::platform::path_list_separator()) + "two";
    // Each row gives arguments and settings, then the expected case directories, program, harness
    // arguments and help and version flags. With nothing given the cases are `cases`, and
    // `--cases` accumulates in both its forms. Reading stops at the first argument that is not
    // golden_cli's, so a `--cases` after `--list` goes to the harness. An option replaces its
    // setting whole instead of adding to it. `-h` and `--version` set their flags but stay for the
    // harness, and after `--` they are filters.
    const OptionsRow rows[] = {
        {"nothing given: ./cases, no program", {"golden_cli"}, {}, {"cases"}, std::nullopt, {"golden_cli"}},
        {"--cases twice, both forms",
         {"golden_cli", "--cases", "a", "--cases=b/c", "--exact", "x"},
         {},
         {"a", fs::path("b") / "c"},
         std::nullopt,
         {"golden_cli", "--exact", "x"}},
        {"--program",
         {"golden_cli", "--program", program_text, "--list"},
         {},
         {"cases"},
         absolute_program,
         {"golden_cli", "--list"}},
        {"--program=", {"golden_cli", "--program=" + program_text}, {}, {"cases"}, absolute_program, {"golden_cli"}},
        {"only leading options: a later --cases is the harness's",
         {"golden_cli", "--list", "--cases", "a"},
         {},
         {"cases"},
         std::nullopt,
         {"golden_cli", "--list", "--cases", "a"}},
        {"the settings stand in for the options",
         {"golden_cli", "filter"},
         {{"GOLDEN_CLI_CASES", list_of_two}, {"GOLDEN_CLI_PROGRAM", program_text}},
         {"one", "two"},
         absolute_program,
         {"golden_cli", "filter"}},
        {"the options win over the settings",
         {"golden_cli", "--cases", "mine", "--program", program_text},
         {{"GOLDEN_CLI_CASES", "theirs"}, {"GOLDEN_CLI_PROGRAM", "/elsewhere/tool"}},
         {"mine"},
         absolute_program,
         {"golden_cli"}},
        {"empty settings count as unset",
         {"golden_cli"},
         {{"GOLDEN_CLI_CASES", ""}, {"GOLDEN_CLI_PROGRAM", ""}},
         {"cases"},
         std::nullopt,
         {"golden_cli"}},
        {"help among the harness's options",
         {"golden_cli", "--cases", "a", "-h"},
         {},
         {"a"},
         std::nullopt,
         {"golden_cli", "-h"},
         true},
        {"help after -- is a filter",
         {"golden_cli", "--", "--help"},
         {},
         {"cases"},
         std::nullopt,
         {"golden_cli", "--", "--help"},
         false},
        {"version among the harness's options",
         {"golden_cli", "--cases", "a", "--version"},
         {},
         {"a"},
         std::nullopt,
         {"golden_cli", "--version"},
         false,
         true},
        {"version after -- is a filter",
         {"golden_cli", "--", "--version"},
         {},
         {"cases"},
         std::nullopt,
         {"golden_cli", "--", "--version"},
         false,
         false},
    };
    for (const OptionsRow& row : rows) {
        SCOPED_TRACE(row.description);
        auto read = read_cli_options(row.arguments, settings_of(row.settings));
        ASSERT_TRUE(read.has_value()) << read.error().message();
        const CliOptions& options = read.value();
        EXPECT_EQ(options.case_directories, row.cases);
        EXPECT_EQ(options.program, row.program);
        EXPECT_EQ(options.harness_arguments, row.harness_arguments);
        EXPECT_EQ(options.help, row.help);
        EXPECT_EQ(options.version, row.version);
    }
}

// A relative program is taken against the working directory: commands run elsewhere, in the home.
TEST(ReadCliOptions, MakesARelativeProgramAbsolute) {
    // build/kro is joined to the working directory at the time of reading.
    auto read = read_cli_options(std::vector<std::string>{"golden_cli", "--program", "build/kro"}, settings_of({}));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read.value().program, fs::current_path() / "build" / "kro");
}

// Repeating `--cases` adds directories, but a second `--program` is refused; an empty value after
// `=` has its own message.
TEST(ReadCliOptions, RefusesOptionsWithoutTheirValue) {
    const struct {
        std::vector<std::string> arguments;
        std::string_view message;
    } rows[] = {
        {{"golden_cli", "--cases"}, "--cases needs a value"},
        {{"golden_cli", "--cases", "a", "--program"}, "--program needs a value"},
        {{"golden_cli", "--cases="}, "--cases needs a directory"},
        {{"golden_cli", "--program="}, "--program needs a path"},
        {{"golden_cli", "--program", "a", "--program", "b"}, "--program is given more than once"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        auto read = read_cli_options(row.arguments, settings_of({}));
        ASSERT_FALSE(read.has_value());
        // Messages are matched as parts, so wording around them may vary.
        EXPECT_NE(read.error().message().find(row.message), std::string::npos) << read.error().message();
    }
}

}  // namespace
}  // namespace golden_cli
