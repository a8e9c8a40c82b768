// How a run removes homes: off the cases' way where its suite or the setting says so, and those
// that killed runs left behind before its cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "harness/path_text.h"
#include "harness/temp_directory.h"
#include "toolkit/home_remover.h"
#include "unittests/platform/test_environment.h"
#include "unittests/runner/run_loop_fixture.h"

namespace harness::testing {
namespace {

namespace fs = std::filesystem;

// A directory holding `files` files and a subdirectory with as many again.
TempDirectory filled_directory(int files) {
    TempDirectory directory = TempDirectory::create("run_loop_homes_test.").value();
    EXPECT_FALSE(directory.make_directories("sub"));
    for (int i = 0; i < files; ++i) {
        EXPECT_FALSE(directory.write_file("f" + std::to_string(i), "x"));
        EXPECT_FALSE(directory.write_file("sub/f" + std::to_string(i), "x"));
    }
    return directory;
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
    const TempDirectory scratch = TempDirectory::create("run_loop_homes_test.").value();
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
