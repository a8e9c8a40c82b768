// Runs the built suite's listing in every report format, with and without a filter that matches
// nothing, and compares standard output byte for byte with fixture files. A listing is never
// coloured, so a run that asks for colour on a terminal type that has it must print the same.
#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "end_to_end_support.h"

namespace golden_live::end_to_end {
namespace {

constexpr std::string_view no_match = "no_case_is_named_like_this";

struct ListingRow {
    std::string_view label;
    std::vector<std::string> arguments;
    bool gated;
    std::string_view fixture;
};

std::vector<ListingRow> listing_rows() {
    const std::string nothing(no_match);
    return {
        {"pretty", {"--list"}, false, "list_pretty.txt"},
        {"pretty format", {"--list", "--format", "pretty"}, false, "list_pretty.txt"},
        {"quiet", {"--list", "-q"}, false, "list_terse.txt"},
        {"terse format", {"--format=terse", "--list"}, false, "list_terse.txt"},
        {"json", {"-Zunstable-options", "--format", "json", "--list"}, true, "list_json.txt"},
        // The JUnit format lists through the pretty writer.
        {"junit", {"-Zunstable-options", "--format", "junit", "--list"}, true, "list_pretty.txt"},
        {"pretty, nothing matches", {"--list", nothing}, false, "list_nothing_pretty.txt"},
        {"quiet, nothing matches", {nothing, "--list", "-q"}, false, "list_nothing_terse.txt"},
        {"json, nothing matches",
         {"-Zunstable-options", "--format", "json", "--list", nothing},
         true,
         "list_nothing_json.txt"},
        {"junit, nothing matches",
         {"-Zunstable-options", "--format", "junit", "--list", nothing},
         true,
         "list_nothing_pretty.txt"},
    };
}

// A terminal type with colours in the system's terminfo database.
const Environment::value_type colour_terminal{"TERM", "xterm-256color"};

TEST(Listing, EveryFormatPrintsItsFixtureAndNeverColours) {
    for (const ListingRow& row : listing_rows()) {
        for (bool coloured : {false, true}) {
            SCOPED_TRACE(std::string(row.label) + (coloured ? ", --color always" : ""));
            ScratchDirectory scratch;
            Environment environment = row.gated ? gated_environment(scratch) : stand_in_environment(scratch);
            environment.push_back(colour_terminal);
            std::vector<std::string> arguments = row.arguments;
            if (coloured) {
                arguments.push_back("--color");
                arguments.push_back("always");
            }
            ProgramRun run = run_suite(arguments, environment);
            EXPECT_EQ(run.exit_code, 0);
            EXPECT_EQ(run.err, "");
            if (coloured) {
                EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "coloured listing";
                EXPECT_EQ(run.out, read_file(std::filesystem::path(GL_UNITTEST_DIR) / "golden" / row.fixture));
            } else {
                expect_matches_golden(run.out, row.fixture);
            }
            EXPECT_TRUE(is_empty_directory(scratch.path() / "tmp")) << "a listing ran a case";
        }
    }
}

// Without this, the check above could not tell a listing that ignores colour from a build that
// cannot colour at all.
TEST(Listing, TheSameColourRequestColoursARunThroughAPipe) {
    ScratchDirectory scratch;
    Environment environment = stand_in_environment(scratch);
    environment.push_back(colour_terminal);
    ProgramRun run = run_suite({"-q", "--color", "always"}, environment);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("\x1b["), std::string::npos) << run.out;
}

// The JSON listing of the cases `names` declared on `lines`: each position is its name at
// column 4 of its line, as the suite lays its cases out.
std::string json_listing(const std::vector<std::string>& names, const std::vector<unsigned>& lines) {
    std::string text = "{ \"type\": \"suite\", \"event\": \"discovery\" }\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const std::string line = std::to_string(lines[i]);
        text += "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"" + name +
                "\", \"ignore\": false, \"ignore_message\": \"\", \"source_path\": \"tests\\\\golden_live.cpp\", "
                "\"start_line\": " +
                line + ", \"start_col\": 4, \"end_line\": " + line +
                ", \"end_col\": " + std::to_string(4 + name.size()) + " }\n";
    }
    return text + "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": " + std::to_string(names.size()) +
           ", \"benchmarks\": 0, \"total\": " + std::to_string(names.size()) + ", \"ignored\": 0 }\n";
}

// The start lines of the discovered cases in a JSON listing, in its order.
std::vector<unsigned> start_lines(const std::string& listing) {
    static const std::regex start_line(R"("start_line": (\d+),)");
    std::vector<unsigned> lines;
    for (auto it = std::sregex_iterator(listing.begin(), listing.end(), start_line); it != std::sregex_iterator();
         ++it) {
        lines.push_back(static_cast<unsigned>(std::stoul((*it)[1])));
    }
    return lines;
}

// The fixtures are rewritten from the program's own output on request, so they are checked here
// against the listing rules for the registry's cases. Each case has a line of its own, which the
// registry takes from the case's definition.
TEST(ListingFixtures, FollowTheListingRulesForTheRegistry) {
    std::string lines;
    std::vector<std::string> names = registry_names();
    ASSERT_EQ(names.size(), 14u);
    for (const std::string& name : names) lines += name + ": test\n";
    std::filesystem::path golden = std::filesystem::path(GL_UNITTEST_DIR) / "golden";
    EXPECT_EQ(read_file(golden / "list_terse.txt"), lines);
    EXPECT_EQ(read_file(golden / "list_pretty.txt"), lines + "\n14 tests, 0 benchmarks\n");
    const std::string json = read_file(golden / "list_json.txt");
    const std::vector<unsigned> starts = start_lines(json);
    ASSERT_EQ(starts.size(), names.size());
    EXPECT_EQ(std::set<unsigned>(starts.begin(), starts.end()).size(), starts.size());
    EXPECT_EQ(std::count(starts.begin(), starts.end(), 0u), 0);
    EXPECT_EQ(json, json_listing(names, starts));
    EXPECT_EQ(read_file(golden / "list_nothing_pretty.txt"), "0 tests, 0 benchmarks\n");
    EXPECT_EQ(read_file(golden / "list_nothing_terse.txt"), "");
    EXPECT_EQ(read_file(golden / "list_nothing_json.txt"),
              "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
              "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 0, \"benchmarks\": 0, \"total\": 0, "
              "\"ignored\": 0 }\n");
}

}  // namespace
}  // namespace golden_live::end_to_end
