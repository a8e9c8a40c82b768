// The removal of homes off the cases' way: a remover takes directories only while it is active,
// every one is gone when it ends, an interrupt's clean-up still removes those it holds, and the
// setting overrides the suite's choice. How a run uses one: unittests/runner/run_loop_homes_test.cpp.
#include "toolkit/home_remover.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "harness/extend/cleanup.h"
#include "harness/temp_directory.h"

namespace harness::testing {
namespace {

namespace fs = std::filesystem;

// A directory holding `files` files and a subdirectory with as many again.
TempDirectory filled_directory(int files) {
    TempDirectory directory = TempDirectory::create("home_remover_test.").value();
    EXPECT_FALSE(directory.make_directories("sub"));
    for (int i = 0; i < files; ++i) {
        EXPECT_FALSE(directory.write_file("f" + std::to_string(i), "x"));
        EXPECT_FALSE(directory.write_file("sub/f" + std::to_string(i), "x"));
    }
    return directory;
}

TEST(HomeRemover, TakesDirectoriesOnlyWhileActiveAndRemovesEveryOneBeforeItEnds) {
    fs::path path = "/unused";
    std::string description = "unused";
    DirectoryLock lock;
    EXPECT_FALSE(remove_in_background(path, description, lock));
    EXPECT_EQ(path, "/unused");
    EXPECT_EQ(description, "unused");

    std::vector<fs::path> paths;
    {
        const HomeRemover remover;
        for (int i = 0; i < 8; ++i) {
            TempDirectory directory = filled_directory(20);
            paths.push_back(directory.path());
        }
    }
    for (const fs::path& removed : paths) EXPECT_FALSE(fs::exists(removed)) << removed;

    // Gone with its remover: a directory let go of now is removed at once.
    const fs::path after = [] { return filled_directory(1).path(); }();
    EXPECT_FALSE(fs::exists(after));
}

TEST(HomeRemoverDeathTest, TheInterruptCleanUpRemovesTheDirectoriesItStillHolds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::vector<fs::path> paths;
            // Never destroyed: the program ends from the clean-up, as an interrupt ends it.
            new HomeRemover;
            for (int i = 0; i < 8; ++i) paths.push_back(filled_directory(200).path());
            clean_up_before_exit();
            int left = 0;
            for (const fs::path& path : paths) left += fs::exists(path) ? 1 : 0;
            std::fprintf(stderr, "left %d", left);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^left 0$");
}

struct SettingRow {
    std::optional<std::string> value;
    bool suite_default;
    std::optional<bool> background;  // none: the error below
};

TEST(HomeRemover, TheSettingOverridesTheSuitesChoice) {
    const SettingRow rows[] = {
        {std::nullopt, true, true}, {std::nullopt, false, false}, {"", false, false},          {"", true, true},
        {"1", false, true},         {"0", true, false},           {"yes", true, std::nullopt},
    };
    for (const SettingRow& row : rows) {
        SCOPED_TRACE(row.value.value_or("(unset)") + (row.suite_default ? ", on" : ", off"));
        const settings::Source source(
            [&](const std::string& name) -> SettingValue {
                return name == "MY_SUITE_BACKGROUND_REMOVAL" ? SettingValue(row.value) : SettingValue();
            },
            "MY_SUITE_");
        const auto read = read_background_removal(source, row.suite_default);
        if (row.background) {
            ASSERT_TRUE(read) << read.error().message();
            EXPECT_EQ(*read, *row.background);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().message(),
                      "the setting MY_SUITE_BACKGROUND_REMOVAL is \"yes\", but it should be 0 or 1");
        }
    }
}

}  // namespace
}  // namespace harness::testing
