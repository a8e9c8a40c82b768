#include "tests/golden_live/golden_expectation.h"

#include <climits>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "harness/checks.h"
#include "harness/error.h"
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

}  // namespace
}  // namespace golden_live
