// The conditions of a case against a made-up environment: which one fails, and the reason an
// ignored case then shows.
#include "golden_cli/conditions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "harness/temp_directory.h"

namespace golden_cli {
namespace {

// One case of the table: the conditions, the platform name handed to unmet_condition, and the
// reason expected, where nullopt means every condition is met.
struct ConditionRow {
    Conditions conditions;
    std::string_view platform;
    std::optional<std::string_view> reason;
};

TEST(Conditions, TheFirstUnmetConditionGivesTheReason) {
    auto made = harness::TempDirectory::create("conditions_test.", "a PATH directory");
    ASSERT_TRUE(made.has_value());
    const harness::TempDirectory bin = std::move(made).value();
    // A file that candidate_file_names and is_runnable_file take for a program on every platform.
    const std::string tool = "tool" + std::string(harness::platform::platform_name() == "windows" ? ".exe" : "");
    ASSERT_FALSE(bin.write_file(tool, "#!/bin/sh\n"));
    // Adding the owner's execute bit is what lets the file count as runnable on POSIX.
    std::filesystem::permissions(bin.path() / tool, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    // PATH holds only the temporary directory, so tool is found and no other program is; EMPTY is
    // set but empty, and the rows expect it to count as unmet.
    const std::map<std::string, std::string> variables = {{"PATH", bin.path().string()}, {"SET", "yes"}, {"EMPTY", ""}};
    // A name absent from the map, such as UNSET, looks up as nullopt.
    const harness::settings::Lookup lookup = [&variables](const std::string& name) -> harness::SettingValue {
        auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
    // A platform mismatch is reported instead of a missing program, as the sqlite3-on-windows row
    // shows. Missing names are listed in their given order with found ones skipped: jq, tool,
    // sqlite3, awk9 gives "jq, sqlite3 and awk9". An empty platform list accepts any platform.
    const ConditionRow rows[] = {
        {{}, "posix", std::nullopt},
        {{{"tool"}, {"posix", "windows"}, {"SET"}}, "posix", std::nullopt},
        {{{"tool", "sqlite3"}, {}, {}}, "posix", "requires sqlite3"},
        {{{"jq", "tool", "sqlite3", "awk9"}, {}, {}}, "posix", "requires jq, sqlite3 and awk9"},
        {{{}, {"windows"}, {}}, "posix", "requires the platform windows"},
        {{{"sqlite3"}, {"windows"}, {}}, "posix", "requires the platform windows"},
        {{{}, {}, {"SET", "EMPTY"}}, "windows", "requires the variable EMPTY"},
        {{{}, {}, {"UNSET", "EMPTY"}}, "posix", "requires the variables UNSET and EMPTY"},
    };
    for (const ConditionRow& row : rows) {
        // Labels each failure with the row's programs and platform, since the rows have no names.
        SCOPED_TRACE(testing::PrintToString(row.conditions.programs) + " " + std::string(row.platform));
        const auto reason = unmet_condition(row.conditions, lookup, row.platform);
        if (row.reason) {
            EXPECT_EQ(reason, std::string(*row.reason));
        } else {
            EXPECT_EQ(reason, std::nullopt);
        }
    }
}

}  // namespace
}  // namespace golden_cli
