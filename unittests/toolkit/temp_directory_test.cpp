#include "harness/temp_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "harness/checks.h"
#include "harness/extend/cleanup.h"
#include "harness/file_io.h"
#include "unittests/platform/test_environment.h"
#include "unittests/toolkit/golden_test_support.h"

namespace harness {
namespace {

namespace fs = std::filesystem;
using testing::failure_of;
using testing::ScopedEnv;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TempDirectory scratch() { return TempDirectory::create("golden_test.").value(); }

TEST(TempDirectory, IsANewPrivateDirectoryDirectlyInTheTemporaryDirectory) {
    const TempDirectory first = make_temp_directory("sort_suite.");
    const TempDirectory second = make_temp_directory("sort_suite.");
    EXPECT_NE(first.path(), second.path());
    EXPECT_TRUE(first.path().is_absolute());
    EXPECT_EQ(fs::canonical(first.path().parent_path()), fs::canonical(fs::temp_directory_path()));
    EXPECT_EQ(first.path().filename().string().rfind("sort_suite.", 0), 0u) << first.path();
    EXPECT_TRUE(fs::is_empty(first.path()));
    if (!testing::posix_system()) {
        GTEST_SKIP() << "permission bits are POSIX; on Windows the directory inherits the access list "
                        "of the user's temporary directory";
    }
    struct stat info {};
    ASSERT_EQ(::stat(first.path().string().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A relative TMPDIR names a directory against the working directory; the directory is made there
// but handed out absolute, so a program working elsewhere finds it.
TEST(TempDirectory, IsAbsoluteUnderARelativeTemporaryDirectory) {
    if (!testing::posix_system()) GTEST_SKIP() << "TMPDIR is POSIX's; Windows reads TMP";
    const TempDirectory outer = scratch();
    const fs::path relative = fs::proximate(outer.path(), fs::current_path());
    ASSERT_TRUE(relative.is_relative()) << relative;
    ScopedEnv tmpdir("TMPDIR", relative.string());
    const TempDirectory inner = make_temp_directory("sort_suite.");
    EXPECT_TRUE(inner.path().is_absolute()) << inner.path();
    EXPECT_EQ(fs::canonical(inner.path().parent_path()), fs::canonical(outer.path()));
}

// An empty temporary-directory variable counts as unset, as the system's own tools take it: the
// next variable names the directory, or the system's default does.
TEST(TempDirectory, AnEmptyTemporaryDirectoryVariableCountsAsUnset) {
    const TempDirectory outer = scratch();
    const bool posix = testing::posix_system();
    // POSIX reads TMPDIR, TMP, TEMP, TEMPDIR in turn; Windows TMP, then TEMP.
    ScopedEnv first(posix ? "TMPDIR" : "TMP", "");
    ScopedEnv second(posix ? "TMP" : "TEMP", outer.path().string());
    const TempDirectory inner = make_temp_directory("sort_suite.");
    EXPECT_EQ(fs::canonical(inner.path().parent_path()), fs::canonical(outer.path()));
}

TEST(TempDirectory, IsRemovedWithEverythingAProgramLeftInIt) {
    fs::path path;
    {
        const TempDirectory directory = scratch();
        path = directory.path();
        ASSERT_FALSE(directory.make_directories("state/agents/doyle"));
        ASSERT_FALSE(directory.write_file("state/agents/doyle/info.json", "{}"));
        EXPECT_EQ(contents(path / "state/agents/doyle/info.json"), "{}");
        // A program that takes its own rights away from what it leaves behind.
        fs::create_directories(path / "locked/inner");
        std::ofstream(path / "locked/inner/file") << "x";
        fs::permissions(path / "locked/inner", fs::perms::none);
        fs::permissions(path / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST(TempDirectory, IsRemovedWhenTheCaseStopsAtAFailedCheck) {
    fs::path path;
    auto failure = failure_of([&] {
        const TempDirectory directory = make_temp_directory("sort_suite.");
        path = directory.path();
        check(false, "stop here");
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "stop here");
    EXPECT_FALSE(path.empty());
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST(TempDirectory, RemovalNeverFollowsALinkPlantedInside) {
    const TempDirectory outside = scratch();
    fs::create_directories(outside.path() / "precious");
    std::ofstream(outside.path() / "precious/data") << "keep me";
    std::ofstream(outside.path() / "file") << "keep me too";
    fs::path path;
    {
        const TempDirectory directory = scratch();
        path = directory.path();
        std::error_code link_error;
        fs::create_directory_symlink(outside.path() / "precious", path / "dir_link", link_error);
        if (link_error) GTEST_SKIP() << "cannot create symbolic links here: " << link_error.message();
        fs::create_directories(path / "nested");
        fs::create_symlink(outside.path() / "file", path / "nested/file_link");
        fs::create_directory_symlink(outside.path(), path / "nested/up");
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    EXPECT_EQ(contents(outside.path() / "precious/data"), "keep me");
    EXPECT_EQ(contents(outside.path() / "file"), "keep me too");
}

// Moving hands the directory on: the one moved from removes nothing, and an owner that takes
// another directory removes its own first.
TEST(TempDirectory, MovingHandsTheDirectoryOn) {
    TempDirectory first = scratch();
    const fs::path path = first.path();
    {
        TempDirectory second = std::move(first);
        EXPECT_TRUE(first.path().empty());
        EXPECT_EQ(second.path(), path);
        TempDirectory third = scratch();
        const fs::path replaced = third.path();
        third = std::move(second);
        EXPECT_FALSE(fs::exists(replaced));
        EXPECT_TRUE(fs::is_directory(path));
    }
    EXPECT_FALSE(fs::exists(path));
}

// A directory taken over is removed by its new owner.
TEST(TempDirectory, TakesOverAnExistingDirectory) {
    const TempDirectory outer = scratch();
    const fs::path path = outer.path() / "made_elsewhere";
    fs::create_directories(path / "inside");
    { const TempDirectory taken(path); }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_directory(outer.path()));
}

// The steps inside name the full path of what they failed to make.
TEST(TempDirectory, AFailedStepInsideNamesItsPath) {
    const TempDirectory directory = scratch();
    ASSERT_FALSE(directory.write_file("a_file", "x"));
    const Error made = directory.make_directories("a_file/below");
    ASSERT_TRUE(made);
    EXPECT_EQ(made.path(), directory.path() / "a_file/below");
    const Error written = directory.write_file("missing/file", "x");
    ASSERT_TRUE(written);
    EXPECT_EQ(written.path(), directory.path() / "missing/file");
    EXPECT_EQ(written.code(), os_error(testing::missing_directory_error().code));
    const auto failure = failure_of([&] { expect_ok(directory.write_file("missing/file", "x")); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), std::string(setup_failure_sentence) +
                                      ": PathError { path: " + quoted_text(utf8_of(directory.path() / "missing/file")) +
                                      ", error: " + render_error(written.code()) + " }");
}

// A temporary directory that cannot be used is named, with the path that creation tried: by the
// returned error, and by the set-up form that stops the case at the caller's line.
TEST(TempDirectory, AFailedCreationNamesThePathItTried) {
    if (!testing::posix_system()) GTEST_SKIP() << "the temporary directories named here are POSIX's";
    const TempDirectory outer = scratch();
    std::ofstream(outer.path() / "a_file") << "x";
    struct Row {
        std::string tmpdir;
        std::string named;  // the directory the failure names
        int error;
    };
    const Row rows[] = {
        // Nobody, not even the superuser, can make a directory in /proc.
        {"/proc", "/proc", ENOENT},
        {(outer.path() / "a_file").string(), (outer.path() / "a_file").string(), ENOTDIR},
        {(outer.path() / "missing").string(), (outer.path() / "missing").string(), ENOENT},
        {fs::proximate(outer.path() / "missing", fs::current_path()).string(),
         fs::absolute(fs::proximate(outer.path() / "missing", fs::current_path())).string(), ENOENT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tmpdir);
        ScopedEnv tmpdir("TMPDIR", row.tmpdir);
        const auto made = TempDirectory::create("sort_suite.");
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().path(), row.named + "/sort_suite.XXXXXX");
        EXPECT_EQ(made.error().code(), os_error(row.error));
        std::uint_least32_t line = 0;
        const auto failure = failure_of([&] {
            line = SourceLocation::current().line() + 1;  // the next line
            make_temp_directory("sort_suite.");
        });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->location().line(), line);
        EXPECT_EQ(failure->message(),
                  std::string(setup_failure_sentence) + ": cannot make " +
                      describe_error(Error::at_path(row.named + "/sort_suite.XXXXXX", os_error(row.error))));
        EXPECT_EQ(failure->message().find("PathError"), std::string::npos) << failure->message();
    }
}

// An interrupt's clean-up (here: the clean-up of a program about to end) removes every directory
// still owned.
TEST(TempDirectoryDeathTest, TheCleanUpRemovesEveryDirectoryStillOwned) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const TempDirectory directory = make_temp_directory("sort_suite.");
            ASSERT_FALSE(directory.write_file("inside", "x"));
            clean_up_before_exit();
            std::fputs(fs::exists(directory.path()) ? "still there" : "removed", stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^removed$");
}

}  // namespace
}  // namespace harness
