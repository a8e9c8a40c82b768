// The help text: its rows, the greedy fill of descriptions, and the whole text byte for byte.
#include "runner/help_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "unittests/support/golden_file.h"

namespace harness {
namespace {

const std::string column(24, ' ');

TEST(HelpText, RowsFollowTheTwentyFourColumnLayout) {
    struct Row {
        OptionId id;
        std::string expected;
    };
    const Row rows[] = {
        // The option column reaches 24 characters: the description starts on the next line.
        {OptionId::IncludeIgnored, "        --include-ignored \n" + column + "Run ignored and not ignored tests"},
        {OptionId::Ignored, "        --ignored       Run only ignored tests"},
        {OptionId::Unstable, "    -Z unstable-options Enable development-only flags:\n" + column +
                                 "unstable-options = Allow use of experimental features"},
        {OptionId::Help, "    -h, --help          Display this message"},
        {OptionId::Logfile, "        --logfile PATH  Write logs to the specified file (deprecated)"},
        {OptionId::TestThreads,
         "        --test-threads n_threads\n" + column + "Number of threads used for running tests in parallel"},
        {OptionId::Quiet, "    -q, --quiet         Display one character per test instead of one line.\n" + column +
                              "Alias to --format=terse"},
        // Indentation inside a description disappears; each source line is filled on its own.
        {OptionId::Color, "        --color auto|always|never\n" + column + "Configure coloring of output:\n" + column +
                              "auto = colorize if stdout is a tty and tests are run\n" + column +
                              "on serially (default);\n" + column + "always = always colorize output;\n" + column +
                              "never = never colorize output;"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(option_row(row.id).display_name());
        EXPECT_EQ(help_row(option_row(row.id)), row.expected);
    }
}

TEST(HelpText, FillsDescriptionsGreedilyToFiftyFourColumns) {
    const std::string fifty(50, 'a');
    const std::string sixty(60, 'b');
    std::string accents;
    for (int i = 0; i < 52; ++i) accents += "\xC3\xA9";
    struct Row {
        std::string description;
        std::string expected;
    };
    const Row rows[] = {
        {"", ""},
        {"  one   two\tthree  ", "one two three"},
        // 50 + 1 + 3 = 54 fits; 50 + 1 + 4 = 55 does not.
        {fifty + " bcd", fifty + " bcd"},
        {fifty + " bcde", fifty + "\n" + column + "bcde"},
        // A word longer than the width stands alone on its line.
        {"x " + sixty + " y", "x\n" + column + sixty + "\n" + column + "y"},
        {sixty, sixty},
        // Empty source lines give no output line.
        {"first\n\n   \nsecond", "first\n" + column + "second"},
        // Characters, not bytes, are counted: 52 two-byte characters and one more word fit.
        {accents + " z", accents + " z"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        EXPECT_EQ(fill_description(row.description), row.expected);
    }
}

TEST(HelpText, MatchesTheFixtureByteForByte) {
    testing_support::expect_matches_golden_file(std::filesystem::path(GL_UNITTEST_DIR) / "golden" / "help.txt",
                                                help_text("golden_live"));
}

}  // namespace
}  // namespace harness
