// The removal of homes off the cases' way: a remover takes directories only while it is active,
// every one is gone when it ends, an interrupt's clean-up still removes those it holds, and a run
// uses one where its suite or the setting says so.
#include "toolkit/home_remover.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness/extend/cleanup.h"
#include "harness/path_text.h"
#include "harness/temp_directory.h"
#include "unittests/platform/test_environment.h"
#include "unittests/runner/run_loop_fixture.h"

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

// Whether a remover takes directories in the case that asks.
bool remover_active() { return background_removal_active(); }

// Before its result, a case's home is gone when the removal does not run off its way; either way
// every home is gone when the run ends, and the case that follows sees whether a remover is active.
TEST_F(RunLoopTest, ARunRemovesHomesOffTheCasesWayWhereTheSuiteOrTheSettingSaysSo) {
    struct Row {
        std::optional<std::string> setting;
        bool suite_default;
        bool background;
    };
    const Row rows[] = {
        {std::nullopt, true, true},
        {std::nullopt, false, false},
        {"0", true, false},
        {"1", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.setting.value_or("(unset)") + (row.suite_default ? ", on" : ", off"));
        environment.clear();
        if (row.setting) environment["GOLDEN_TEST_BACKGROUND_REMOVAL"] = *row.setting;
        hooks.suite.remove_homes_in_background = row.suite_default;
        fs::path first_home;
        std::optional<bool> gone_before_next;
        std::optional<bool> active;
        const TestCase registry[] = {
            make_case("a", CaseBody([&] {
                          first_home = filled_directory(20).path();
                          return BodyResult();
                      })),
            make_case("b", CaseBody([&] {
                          gone_before_next = !fs::exists(first_home);
                          active = remover_active();
                          return BodyResult();
                      })),
        };
        EXPECT_EQ(run(registry, workers(1)), 0);
        EXPECT_EQ(active, row.background);
        if (!row.background) {
            EXPECT_EQ(gone_before_next, true);
        }
        EXPECT_FALSE(fs::exists(first_home));
        EXPECT_FALSE(remover_active());
    }
}

// A run removes what killed runs left in the temporary directory before its cases, and says so in
// one line when it removed any, unless its suite keeps quiet about it.
TEST_F(RunLoopTest, ARunRemovesStaleHomesAndSaysSoInOneLine) {
    if (!posix_system()) GTEST_SKIP() << "Windows marks no home with a lock";
    const TempDirectory scratch = TempDirectory::create("home_remover_test.").value();
    set_environment_variable("TMPDIR", scratch.path().string());
    const TestCase registry[] = {make_case("a", passes)};
    for (const bool report : {true, false}) {
        SCOPED_TRACE(report ? "reported" : "quiet");
        hooks.suite.report_stale_homes = report;
        error_lines.clear();
        // Process ids this large are never given: their makers are gone.
        for (const char* name : {"suite.999999999-abcdef/inside", "other_suite.999999998-ghijkl"}) {
            fs::create_directories(scratch.path() / name);
        }
        EXPECT_EQ(run(registry, workers(1)), 0);
        EXPECT_FALSE(fs::exists(scratch.path() / "suite.999999999-abcdef"));
        EXPECT_FALSE(fs::exists(scratch.path() / "other_suite.999999998-ghijkl"));
        const std::vector<std::string> said = {"note: removed 2 stale temporary directories from " +
                                               quoted_path(scratch.path()) +
                                               ", left by runs that ended before removing them"};
        EXPECT_EQ(error_lines, report ? said : std::vector<std::string>());
        error_lines.clear();
        EXPECT_EQ(run(registry, workers(1)), 0);
        EXPECT_TRUE(error_lines.empty());
    }
    set_environment_variable("TMPDIR", std::nullopt);
}

}  // namespace
}  // namespace harness::testing
