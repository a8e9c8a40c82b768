#include "tests/golden_live/golden_expectation.h"

#include <chrono>
#include <climits>
#include <fstream>
#include <iterator>
#include <optional>

#include <gtest/gtest.h>

#include "harness/atomic_file.h"
#include "harness/checks.h"
#include "harness/error.h"
#include "harness/platform/system.h"
#include "harness/file_io.h"
#include "tests/golden_live/suite_settings.h"
#include "unittests/platform/test_environment.h"
#include "unittests/suite/suite_test_support.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;
using testing::failure_of;
using testing::ScratchDir;

void write(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct ExitCodeRow {
    std::string_view text;
    std::optional<std::int32_t> expected;
    harness::ParseIntErrc error;  // when expected is empty
};

constexpr ExitCodeRow exit_code_rows[] = {
    {"0", 0, {}},
    {"1\n", 1, {}},
    {"3\r\n", 3, {}},
    {"  42 \t\n", 42, {}},
    {"+7", 7, {}},
    {"-2147483648", INT_MIN, {}},
    {"2147483647\n", INT_MAX, {}},
    {"\u00a0" "5\u2003", 5, {}},  // Unicode white space around it
    {"2147483648", std::nullopt, harness::ParseIntErrc::PosOverflow},
    {"-2147483649", std::nullopt, harness::ParseIntErrc::NegOverflow},
    {"0x1", std::nullopt, harness::ParseIntErrc::InvalidDigit},
    {"1 2", std::nullopt, harness::ParseIntErrc::InvalidDigit},
    {"1.0", std::nullopt, harness::ParseIntErrc::InvalidDigit},
    {"one", std::nullopt, harness::ParseIntErrc::InvalidDigit},
    {"++1", std::nullopt, harness::ParseIntErrc::InvalidDigit},
    {"", std::nullopt, harness::ParseIntErrc::Empty},
    {" \r\n\t", std::nullopt, harness::ParseIntErrc::Empty},
};

TEST(GoldenExpectation, ParsesTheExitCodeFileOrStopsWithTheParseErrorKind) {
    ScratchDir golden;
    for (const ExitCodeRow& row : exit_code_rows) {
        SCOPED_TRACE(harness::quoted_text(row.text));
        write(golden.path() / "case.exitcode", row.text);
        std::optional<std::int32_t> value;
        std::uint_least32_t line = 0;
        auto failure = failure_of([&] {
            line = harness::SourceLocation::current().line(); value = read_golden_exit_code(golden.path(), "case");
        });
        if (row.expected) {
            EXPECT_FALSE(failure) << failure->message();
            EXPECT_EQ(value, row.expected);
        } else {
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->message(), std::string(harness::setup_failure_sentence) + ": " +
                                              harness::render_error(harness::make_error_code(row.error)));
            EXPECT_EQ(failure->location().line(), line);
        }
    }
}

TEST(GoldenExpectation, AnUnreadableFileStopsWithThePlainFormNamingPathAndError) {
    const auto os_text = [](const harness::testing::SystemError& error) {
        return error.message + " (os error " + std::to_string(error.code) + ")";
    };
    const std::string not_found = os_text(harness::testing::missing_file_error());
    ScratchDir golden;
    fs::path missing = golden.path() / "nothing_here.exitcode";
    auto failure = failure_of([&] { read_golden_exit_code(golden.path(), "nothing_here"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(),
              "Failed to read " + missing.string() + ": " + not_found);

    failure = failure_of([&] { read_golden_stdout(golden.path(), "nothing_here"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "Failed to read " + (golden.path() / "nothing_here.stdout").string() +
                                      ": " + not_found);

    fs::create_directories(golden.path() / "dir.exitcode");
    failure = failure_of([&] { read_golden_exit_code(golden.path(), "dir"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "Failed to read " + (golden.path() / "dir.exitcode").string() +
                                      ": " + os_text(harness::testing::directory_read_error()));
}

TEST(GoldenExpectation, AnExitCodeFileThatIsNotUtf8IsAReadFailure) {
    ScratchDir golden;
    write(golden.path() / "bad.exitcode", "1\xff\n");
    auto failure = failure_of([&] { read_golden_exit_code(golden.path(), "bad"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "Failed to read " + (golden.path() / "bad.exitcode").string() +
                                      ": stream did not contain valid UTF-8");
}

TEST(GoldenExpectation, StdoutFilesAreBytesUnchanged) {
    ScratchDir golden;
    const std::string contents[] = {"", "line\r\n", "no newline", std::string("\xff\x00\x01", 3)};
    for (const std::string& text : contents) {
        write(golden.path() / "out.stdout", text);
        EXPECT_EQ(read_golden_stdout(golden.path(), "out"), harness::to_bytes(text));
    }
}

TEST(GoldenExpectation, TheGoldenDirectoryLiesUnderTheProjectRoot) {
    fs::path directory = golden_directory();
    EXPECT_EQ(directory.filename(), "live");
    EXPECT_EQ(directory.parent_path().filename(), "golden");
    EXPECT_TRUE(fs::exists(directory.parent_path().parent_path() / "golden_live.cpp"));
}

TEST(GoldenExpectation, PathsUnderTheProjectRootAreShownRelativeToIt) {
    EXPECT_EQ(display_path(golden_directory() / "list_empty.stdout"), "tests/golden/live/list_empty.stdout");
    ScratchDir elsewhere;
    EXPECT_EQ(display_path(elsewhere.path() / "x.stdout"), harness::utf8_of(elsewhere.path() / "x.stdout"));
}

std::optional<std::string> contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ReplaceFile, ReplacesOrCreatesTheFileAndLeavesNothingElse) {
    ScratchDir directory;
    const fs::path file = directory.path() / "golden.stdout";
    ASSERT_FALSE(harness::replace_file(file, "first\n"));
    EXPECT_EQ(contents(file), "first\n");
    ASSERT_FALSE(harness::replace_file(file, std::string("se\0cond", 7)));
    EXPECT_EQ(contents(file), std::string("se\0cond", 7));
    ASSERT_FALSE(harness::replace_file(file, ""));
    EXPECT_EQ(contents(file), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 1);
}

TEST(ReplaceFile, AFailedReplacementLeavesNoNewFileBehind) {
    ScratchDir directory;
    // A directory in the file's place cannot be renamed over.
    fs::create_directories(directory.path() / "taken" / "inside");
    EXPECT_TRUE(harness::replace_file(directory.path() / "taken", "x"));
    EXPECT_TRUE(fs::is_directory(directory.path() / "taken" / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(harness::replace_file(directory.path() / "no_such_directory" / "x.stdout", "x"));
}

TEST(ReplaceFile, KeepsTheFilesPermissions) {
    if (!harness::testing::posix_system()) GTEST_SKIP() << "permission bits are POSIX's";
    constexpr fs::perms modes[] = {fs::perms::owner_read | fs::perms::owner_write,
                                   fs::perms::owner_all | fs::perms::group_read,
                                   fs::perms::owner_read};
    for (const fs::perms mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        ScratchDir directory;
        const fs::path file = directory.path() / "golden.stdout";
        write(file, "old\n");
        fs::permissions(file, mode);
        ASSERT_FALSE(harness::replace_file(file, "new\n"));
        EXPECT_EQ(contents(file), "new\n");
        EXPECT_EQ(fs::status(file).permissions(), mode);
    }
}

// A project that shares golden files through links keeps its links: the file a link leads to is
// rewritten, through a chain of links and relative link texts too.
TEST(ReplaceFile, RewritesTheFileALinkLeadsToAndKeepsTheLink) {
    ScratchDir directory;
    fs::create_directories(directory.path() / "shared");
    const fs::path shared = directory.path() / "shared/list.stdout";
    write(shared, "old\n");
    const fs::path first = directory.path() / "first.stdout";
    const fs::path second = directory.path() / "second.stdout";
    std::error_code error;
    fs::create_symlink("shared/list.stdout", first, error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    fs::create_symlink(first.filename(), second);

    ASSERT_FALSE(harness::replace_file(second, "new\n"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(second)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(first)));
    EXPECT_EQ(fs::read_symlink(first), "shared/list.stdout");
    EXPECT_EQ(contents(shared), "new\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 3);
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path() / "shared"), fs::directory_iterator()), 1);
}

struct StaleRow {
    const char* why;
    std::string name;
    bool removed;
};

// A temporary file that a killed writer left is removed by the next replacement of the same file;
// one whose writer may still run, or another file's, is not.
TEST(ReplaceFile, RemovesTheTemporaryFilesOfWritersThatHaveEnded) {
    const std::string own = std::to_string(harness::platform::current_process_id());
    const StaleRow rows[] = {
        {"a process that is gone", "golden.stdout.new-2147483646-0", true},
        {"a process that is gone, a later file", "golden.stdout.new-2147483646-17", true},
        {"this very process, which still runs", "golden.stdout.new-" + own + "-90", false},
        {"another file's", "other.stdout.new-2147483646-0", false},
        {"no process id", "golden.stdout.new-x-0", false},
    };
    for (const StaleRow& row : rows) {
        SCOPED_TRACE(row.why);
        ScratchDir directory;
        write(directory.path() / row.name, "partial");
        ASSERT_FALSE(harness::replace_file(directory.path() / "golden.stdout", "whole\n"));
        EXPECT_EQ(fs::exists(directory.path() / row.name), !row.removed);
        EXPECT_EQ(contents(directory.path() / "golden.stdout"), "whole\n");
    }
}

// The temporary file is told to the watcher (the interrupt's clean-up) for as long as it has a
// name.
class RecordingWatcher final : public harness::TempFileWatcher {
public:
    std::error_code appear(const fs::path& temp, const std::function<std::error_code()>& step) override {
        std::error_code error = step();
        if (!error) named.push_back(temp);
        return error;
    }
    std::error_code disappear(const fs::path& temp, const std::function<std::error_code()>& step) override {
        std::error_code error = step();
        gone.push_back(temp);
        still_there.push_back(fs::exists(fs::symlink_status(temp)));
        return error;
    }
    std::vector<fs::path> named, gone;
    std::vector<bool> still_there;
};

TEST(ReplaceFile, TellsTheWatcherOfTheTemporaryNameWhileItExists) {
    ScratchDir directory;
    const fs::path file = directory.path() / "golden.stdout";
    const std::string bytes(3 << 20, 'x');
    RecordingWatcher watcher;
    ASSERT_FALSE(harness::replace_file_atomically(file, bytes, &watcher));
    ASSERT_EQ(watcher.named.size(), 1u);
    EXPECT_EQ(watcher.gone, watcher.named);
    EXPECT_EQ(watcher.still_there, std::vector<bool>{false});
    EXPECT_EQ(watcher.named[0].parent_path(), directory.path());
    EXPECT_EQ(watcher.named[0].filename().string().rfind("golden.stdout.new-", 0), 0u) << watcher.named[0];
    EXPECT_EQ(fs::file_size(file), bytes.size());
}

// The golden checks with bless mode, the diff or neither, against a scratch golden directory.
class GoldenCheck : public ::testing::Test {
protected:
    void SetUp() override { take_blessed_files(); }
    void TearDown() override {
        install_suite_settings(SuiteSettings{});
        take_blessed_files();
    }
    void use(bool bless, bool diff) {
        SuiteSettings settings;
        settings.bless = bless;
        settings.diff = diff;
        settings.golden_directory = golden_.path();
        install_suite_settings(settings);
    }
    fs::path file(std::string_view name) const { return golden_.path() / name; }

    // The exit code check of golden name "case" against `actual`; its failure, if any.
    std::optional<harness::CaseFailure> check_exit_code(std::int32_t actual) {
        return failure_of([&] { check_eq(actual, read_golden_exit_code("case"), "exit code mismatch for case"); });
    }
    std::optional<harness::CaseFailure> check_stdout(std::int32_t exit_code, std::string_view actual) {
        return failure_of([&] {
            check_eq(RunOutput(exit_code, harness::to_bytes(actual), {}), read_golden_stdout("case"));
        });
    }

    ScratchDir golden_;
};

struct BlessRow {
    const char* why;
    std::optional<std::string> exit_code_file;  // absent: no file
    std::optional<std::string> stdout_file;
    std::int32_t exit_code;
    std::string stdout_bytes;
};

const BlessRow bless_rows[] = {
    {"a changed exit code and output", "0\n", "ID\n", 3, "ID\r\nmore\n"},
    {"missing files", std::nullopt, std::nullopt, 0, "out"},
    {"a missing stdout file and no output at all", "1\n", std::nullopt, 0, ""},
    {"an exit code past 255, as Windows has them", "0\n", "x", 70000, "x\xff"},
};

TEST_F(GoldenCheck, BlessModeWritesWhatTheToolDidInTheFormatTheReadersReadBack) {
    for (const BlessRow& row : bless_rows) {
        SCOPED_TRACE(row.why);
        fs::remove(file("case.exitcode"));
        fs::remove(file("case.stdout"));
        if (row.exit_code_file) write(file("case.exitcode"), *row.exit_code_file);
        if (row.stdout_file) write(file("case.stdout"), *row.stdout_file);
        use(true, false);

        const auto exit_failure = check_exit_code(row.exit_code);
        EXPECT_FALSE(exit_failure) << exit_failure->message();
        const auto stdout_failure = check_stdout(row.exit_code, row.stdout_bytes);
        EXPECT_FALSE(stdout_failure) << stdout_failure->message();

        EXPECT_EQ(read_golden_exit_code(golden_.path(), "case"), row.exit_code);
        EXPECT_EQ(read_golden_stdout(golden_.path(), "case"), harness::to_bytes(row.stdout_bytes));
        EXPECT_EQ(take_blessed_files(), (std::vector<fs::path>{file("case.exitcode"), file("case.stdout")}));
        // Without bless mode the same run now passes.
        use(false, false);
        EXPECT_FALSE(check_exit_code(row.exit_code));
        EXPECT_FALSE(check_stdout(row.exit_code, row.stdout_bytes));
    }
}

TEST_F(GoldenCheck, AnUnchangedValueNeverRewritesItsFile) {
    write(file("case.exitcode"), " 4\r\n");
    write(file("case.stdout"), "same\n");
    // An hour back: a rewrite would leave the time of now. Read back, as the file system keeps it.
    fs::last_write_time(file("case.exitcode"), fs::file_time_type::clock::now() - std::chrono::hours(1));
    fs::last_write_time(file("case.stdout"), fs::file_time_type::clock::now() - std::chrono::hours(1));
    const auto past_exit = fs::last_write_time(file("case.exitcode"));
    const auto past_stdout = fs::last_write_time(file("case.stdout"));
    use(true, false);

    EXPECT_FALSE(check_exit_code(4));
    EXPECT_FALSE(check_stdout(4, "same\n"));

    EXPECT_EQ(contents(file("case.exitcode")), " 4\r\n");
    EXPECT_EQ(fs::last_write_time(file("case.exitcode")), past_exit);
    EXPECT_EQ(fs::last_write_time(file("case.stdout")), past_stdout);
    EXPECT_TRUE(take_blessed_files().empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(golden_.path()), fs::directory_iterator()), 2);
}

TEST_F(GoldenCheck, ARunThatDidNotEndOnItsOwnIsNeverBlessed) {
    const std::string equality_head = "assertion `left == right` failed";
    write(file("case.exitcode"), "0\n");
    write(file("case.stdout"), "golden\n");
    use(true, false);

    // No exit code (a POSIX signal), and Windows error statuses: Ctrl-C, a crash, the highest.
    for (const std::int32_t exit_code : {-1, static_cast<std::int32_t>(0xC000013Au),
                                         static_cast<std::int32_t>(0xC0000005u), static_cast<std::int32_t>(0xC0000000u)}) {
        SCOPED_TRACE(exit_code);
        auto failure = check_exit_code(exit_code);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message(), equality_head + ": exit code mismatch for case\n  left: " +
                                          std::to_string(exit_code) + "\n right: 0");
        failure = check_stdout(exit_code, "cut sho");
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message().substr(0, equality_head.size()), equality_head);
        EXPECT_EQ(contents(file("case.exitcode")), "0\n");
        EXPECT_EQ(contents(file("case.stdout")), "golden\n");
    }
    // Just below them an exit code is the tool's own.
    EXPECT_FALSE(check_exit_code(static_cast<std::int32_t>(0xBFFFFFFFu)));
    EXPECT_EQ(contents(file("case.exitcode")), std::to_string(static_cast<std::int32_t>(0xBFFFFFFFu)) + "\n");
    EXPECT_EQ(take_blessed_files(), std::vector<fs::path>{file("case.exitcode")});

    // A missing file stays missing, and the failure names it as the reader would.
    fs::remove(file("case.exitcode"));
    const auto failure = check_exit_code(-1);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message().substr(0, 15 + harness::utf8_of(file("case.exitcode")).size()),
              "Failed to read " + harness::utf8_of(file("case.exitcode")));
    EXPECT_FALSE(fs::exists(file("case.exitcode")));
    EXPECT_TRUE(take_blessed_files().empty());
}

TEST_F(GoldenCheck, WithoutBlessModeAMismatchFailsAndAMissingFileStopsTheRead) {
    write(file("case.exitcode"), "0\n");
    write(file("case.stdout"), "ID\n");
    use(false, false);
    auto failure = check_stdout(0, "ID\r\n");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "assertion `left == right` failed\n  left: [73, 68, 13, 10]\n right: [73, 68, 10]");
    fs::remove(file("case.stdout"));
    failure = check_stdout(0, "ID\n");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message().rfind("Failed to read " + harness::utf8_of(file("case.stdout")) + ": ", 0), 0u)
        << failure->message();
    EXPECT_EQ(contents(file("case.exitcode")), "0\n");
    EXPECT_TRUE(take_blessed_files().empty());
}

TEST_F(GoldenCheck, TheDiffFollowsTheByteListsOfAStdoutMismatch) {
    write(file("case.stdout"), "ID\n");
    use(false, true);
    auto failure = check_stdout(0, "ID\r\n");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "assertion `left == right` failed\n  left: [73, 68, 13, 10]\n right: [73, 68, 10]\n"
                                  "--- " + display_path(file("case.stdout")) + "\n+++ actual\n@@ -1,1 +1,1 @@\n-ID\n+ID\\r");
    // The exit code check has no diff.
    write(file("case.exitcode"), "0\n");
    failure = check_exit_code(1);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "assertion `left == right` failed: exit code mismatch for case\n  left: 1\n right: 0");
}

TEST_F(GoldenCheck, AGoldenFileThatCannotBeWrittenStopsTheCase) {
    SuiteSettings settings;
    settings.bless = true;
    settings.golden_directory = golden_.path() / "missing_directory";
    install_suite_settings(settings);
    const auto failure = failure_of([] { check_eq(0, read_golden_exit_code("case"), "exit code mismatch"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message().rfind("Failed to write " + harness::utf8_of(golden_.path() / "missing_directory" / "case.exitcode") + ": ", 0), 0u)
        << failure->message();
    EXPECT_TRUE(take_blessed_files().empty());
}

}  // namespace
}  // namespace golden_live
