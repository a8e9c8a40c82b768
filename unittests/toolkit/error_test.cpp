/*
 * Tests for the harness's error types and failure texts. They cover how codes and path errors
 * render in the structured and plain forms, and how Error and Expected hold a code, a message and
 * a path. They also pin down which conversions compile, and the exact message each check produces
 * when it stops a case by throwing CaseFailure. The later tests set the process-wide
 * failure-report settings for positions and the backtrace note, and the separator and report tests
 * set them back to empty settings when they end.
 */
#include "harness/error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>

#include "harness/byte_list.h"
#include "harness/checks.h"
#include "harness/path_text.h"
#include "harness/text.h"
#include "toolkit/failure_report.h"
#include "unittests/platform/test_environment.h"

namespace harness {
namespace {

// The structured form of the system's error for a missing file.
std::string missing_file_form() {
    // The code and message for a missing file come from the test environment, so the expected text
    // follows whatever this platform reports.
    const testing::SystemError missing = testing::missing_file_error();
    return "OsError { code: " + std::to_string(missing.code) + ", kind: NotFound, message: \"" + missing.message +
           "\" }";
}

TEST(RenderError, StructuredAndPlainForms) {
    const testing::SystemError missing = testing::missing_file_error();
    // The structured form holds the number, the kind and the system's message. The plain form is
    // the message followed by "(os error N)".
    EXPECT_EQ(render_error(os_error(missing.code)), missing_file_form());
    EXPECT_EQ(render_error_plain(os_error(missing.code)),
              missing.message + " (os error " + std::to_string(missing.code) + ")");
    // A harness code has no number in its structured form, only a kind and a message.
    EXPECT_EQ(render_error(make_error_code(HarnessErrc::ProgramNotFound)),
              "Error { kind: NotFound, message: \"program not found\" }");
    EXPECT_EQ(render_error_plain(make_error_code(HarnessErrc::InvalidUtf8)), "stream did not contain valid UTF-8");
    EXPECT_EQ(render_error(make_error_code(ParseIntErrc::Empty)), "ParseIntError { kind: Empty }");
    EXPECT_EQ(render_error(make_error_code(ParseIntErrc::InvalidDigit)), "ParseIntError { kind: InvalidDigit }");
    EXPECT_EQ(render_error(make_error_code(ParseIntErrc::PosOverflow)), "ParseIntError { kind: PosOverflow }");
    EXPECT_EQ(render_error(make_error_code(ParseIntErrc::NegOverflow)), "ParseIntError { kind: NegOverflow }");
    EXPECT_EQ(error_kind(os_error(testing::thread_limit_error().code)), ErrorKind::WouldBlock);
    EXPECT_EQ(error_kind(os_error(testing::access_denied_error().code)), ErrorKind::PermissionDenied);
}

// An error about a file keeps its path, and renders in both forms: the structured one, and a
// sentence's end for a user that names the path and gives the system's reason without codes or
// kinds. The checks render it in the structured form.
TEST(RenderError, AnErrorAboutAFileForTheRecordAndForAUser) {
    const testing::SystemError missing = testing::missing_file_error();
    // The name holds a space and quotes, so both forms must show the path quoted with its inner
    // quotes escaped.
    const std::filesystem::path path = std::filesystem::path("tmp") / "home \"1\"";
    const Error error = Error::at_path(path, os_error(missing.code));
    ASSERT_TRUE(error);
    EXPECT_EQ(error.path(), path);
    EXPECT_EQ(error.code(), os_error(missing.code));
    const std::string quoted = quoted_text(utf8_of(path));
    const std::string structured = "PathError { path: " + quoted + ", error: " + missing_file_form() + " }";
    EXPECT_EQ(render_error(error), structured);
    EXPECT_EQ(render_debug(error), structured);
    // The form for a user is the quoted path, a colon, and the system's message, with no code or
    // kind.
    EXPECT_EQ(describe_error(error), quoted + ": " + missing.message);
    // HardLinked has its own sentence, which explains the hard links after the path.
    EXPECT_EQ(describe_error(Error::at_path("x", make_error_code(HarnessErrc::HardLinked))),
              "\"x\": the file has other names (hard links), which a rewrite would leave with the old bytes");

    // expect throws CaseFailure when it is given an error, so reaching the next line means the
    // error was let through.
    try {
        expect(error, "cannot write the notes");
        ADD_FAILURE() << "expect() let an error pass";
    } catch (const CaseFailure& failure) {
        // The message is the wording, a colon, and the structured form with the path.
        EXPECT_EQ(failure.message(), "cannot write the notes: " + structured);
    }
    // An Error with a path converts into a failed Expected and keeps its path.
    const Expected<int> failed = Error::at_path(path, os_error(missing.code));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().path(), path);
    EXPECT_EQ(render_debug(failed.error()), structured);
}

// An error without a path renders as its code alone, in both forms.
TEST(RenderError, AnErrorAboutNoFileRendersItsCode) {
    const testing::SystemError missing = testing::missing_file_error();
    // The wording given here becomes the message, but render_error ignores it and shows the code
    // alone.
    const Error error(os_error(missing.code), "cannot read notes");
    EXPECT_TRUE(error.path().empty());
    EXPECT_EQ(render_error(error), missing_file_form());
    EXPECT_EQ(describe_error(error), missing.message);
}

// A success is the one Error without an error, and an Expected, which holds a value or an error,
// refuses one when it is compiled.
static_assert(!std::is_default_constructible_v<Error>);
// Neither explicit nor implicit construction from a success compiles, so a failed Expected cannot
// be built without an error.
static_assert(!std::is_constructible_v<Expected<int>, ErrorSuccess>);
static_assert(!std::is_convertible_v<ErrorSuccess, Expected<int>>);
static_assert(!std::is_constructible_v<Expected<std::string>, decltype(Error::success())>);
static_assert(std::is_constructible_v<Expected<int>, Error>);
// A success still converts to Error, where it means there is no error.
static_assert(std::is_convertible_v<ErrorSuccess, Error>);

TEST(Error, HoldsACodeAndTheMessageToPrintOrNoErrorAtAll) {
    const Error none = Error::success();
    EXPECT_FALSE(none);
    EXPECT_EQ(none.code(), std::error_code());
    EXPECT_EQ(none.message(), "");
    EXPECT_TRUE(none.path().empty());
    EXPECT_FALSE(none.place());

    const std::error_code missing = os_error(testing::missing_file_error().code);
    const Error from_code(missing);
    EXPECT_TRUE(from_code);
    EXPECT_EQ(from_code.code(), missing);
    // Built from a code alone, the message is that code's plain rendering.
    EXPECT_EQ(from_code.message(), render_error_plain(missing));

    const Error from_text("the suite cannot start");
    EXPECT_TRUE(from_text);
    // Built from text alone, the code falls back to HarnessErrc::Failed, whose kind is Other.
    EXPECT_EQ(from_text.code(), HarnessErrc::Failed);
    EXPECT_EQ(from_text.message(), "the suite cannot start");
    EXPECT_EQ(error_kind(from_text.code()), ErrorKind::Other);
    EXPECT_EQ(error_kind(make_error_code(HarnessErrc::InvalidSetting)), ErrorKind::InvalidInput);
}

// The system layer fails with a bare code where an Expected is returned.
TEST(Expected, AFailureMadeOfACodeCarriesTheCodeAndItsPlainText) {
    struct CodeRow {
        const char* label;
        std::error_code code;
        std::string message;
    };
    const testing::SystemError missing = testing::missing_file_error();
    const CodeRow rows[] = {
        {"operating system", os_error(missing.code),
         missing.message + " (os error " + std::to_string(missing.code) + ")"},
        {"number parsing", make_error_code(ParseIntErrc::Empty), "cannot parse integer from empty string"},
        {"harness", make_error_code(HarnessErrc::ProgramNotFound), "program not found"},
    };
    for (const CodeRow& row : rows) {
        SCOPED_TRACE(row.label);
        // A bare error_code converts to a failed Expected whose message is the code's plain
        // rendering. For a system code that adds the os error number; the number-parsing and
        // harness codes give only their own text.
        const Expected<int> failed = row.code;
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().code(), row.code);
        EXPECT_EQ(failed.error().message(), row.message);
    }

    // When wording is given, the message is that wording and not the code's text.
    const Expected<int> worded = Error(os_error(missing.code), "cannot read notes");
    ASSERT_FALSE(worded);
    EXPECT_EQ(worded.error().code(), os_error(missing.code));
    EXPECT_EQ(worded.error().message(), "cannot read notes");
}

// Returns the message of the CaseFailure the check throws, or the marker "(no failure)" when the
// check returns normally; the row of passing checks expects that marker.
std::string message_of(void (*check)()) {
    try {
        check();
    } catch (const CaseFailure& failure) {
        return failure.message();
    }
    return "(no failure)";
}

struct FormRow {
    const char* label;
    // A plain function pointer, which the rows' lambdas can fill because none of them captures
    // anything.
    void (*check)();
    std::string expected;
};

TEST(FailureForms, EveryFormHasItsExactText) {
    // Byte lists render as decimal numbers in brackets, so "a\n\n" becomes [97, 10, 10]. Texts are
    // quoted with their inner quotes escaped. A failed condition shows its own message with no
    // prefix.
    const FormRow rows[] = {
        {"equality", [] { check_eq(3, 1); }, "assertion `left == right` failed\n  left: 3\n right: 1"},
        {"equality with wording", [] { check_eq(-1, 0, "exit code mismatch for list_empty"); },
         "assertion `left == right` failed: exit code mismatch for list_empty\n  left: -1\n right: 0"},
        {"byte lists", [] { check_eq(to_bytes("a\n\n"), to_bytes("a\n")); },
         "assertion `left == right` failed\n  left: [97, 10, 10]\n right: [97, 10]"},
        {"byte lists with wording",
         [] {
             // An empty list renders as [], and 255 is shown unsigned.
             check_eq(Bytes{}, Bytes{255, 0}, "stdout mismatch");
         },
         "assertion `left == right` failed: stdout mismatch\n  left: []\n right: [255, 0]"},
        {"texts", [] { check_eq(std::string("a\"b"), std::string_view("c")); },
         "assertion `left == right` failed\n  left: \"a\\\"b\"\n right: \"c\""},
        {"condition", [] { check(false, "list_empty stderr should contain the D-10 hint, got: x\n"); },
         "list_empty stderr should contain the D-10 hint, got: x\n"},
        {"expect",
         [] {
             (void)expect(Expected<int>(os_error(testing::missing_file_error().code)), "failed to run live.sh list");
         },
         "failed to run live.sh list: " + missing_file_form()},
        {"set-up", [] { (void)expect_ok(parse_i32("0x1")); },
         "a set-up step that had to succeed returned an error: ParseIntError { kind: InvalidDigit }"},
        {"missing value", [] { (void)require(std::optional<int>()); }, "a value that had to be present was absent"},
        {"missing value with wording", [] { (void)require(std::optional<int>(), "options array"); }, "options array"},
        {"plain", [] { fail("Failed to read x: y"); }, "Failed to read x: y"},
        {"passing checks",
         [] {
             // Checks that pass throw nothing, so message_of returns its marker.
             check_eq(1, 1);
             check(true, "x");
             (void)require(std::optional<int>(1));
         },
         "(no failure)"},
    };
    // Each row runs in its own scope trace, so a mismatch names the form that failed.
    for (const FormRow& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(message_of(row.check), row.expected);
    }
}

// A mismatch of large outputs is written straight into one message, in memory that asks for large
// pages; it must still read as the two plain lists.
TEST(FailureForms, LargeOutputMismatchShowsBothWholeLists) {
    // One MiB of bytes, 1048576 of them.
    Bytes actual(std::size_t{1} << 20);
    for (std::size_t i = 0; i < actual.size(); ++i) actual[i] = static_cast<std::uint8_t>(i * 31 + i / 977);
    Bytes expected = actual;
    // Only the last byte differs, so a message that cut either list short would miss the
    // difference.
    expected.back() ^= 0x5A;
    std::string message;
    try {
        check_eq(actual, expected, "stdout mismatch");
    } catch (const CaseFailure& failure) {
        message = failure.message();
    }
    EXPECT_EQ(message, "assertion `left == right` failed: stdout mismatch\n  left: " + byte_list(actual) +
                           "\n right: " + byte_list(expected));
    // Each byte renders as one to three digits plus a comma and a space, so two lists of 1048576
    // bytes together pass 8 MiB.
    EXPECT_GT(message.size(), std::size_t{8} << 20);
}

TEST(FailureForms, ThePositionIsTheCheckRelativeToTheSuitesSourceRoot) {
    configure_failure_reports({false, "GOLDEN_TEST_BACKTRACE", GL_TEST_SOURCE_ROOT, '\\'});
    int line = 0;
    try {
        // __LINE__ + 1 names the line of the check below, whose throw records that position.
        line = __LINE__ + 1;
        check(false, "x");
    } catch (const CaseFailure& failure) {
        const std::string position = render_position(failure.location());
        // Only the path and line are checked, because the column depends on where the position was
        // recorded.
        EXPECT_TRUE(position.starts_with("unittests\\toolkit\\error_test.cpp:" + std::to_string(line) + ":"))
            << position;
        return;
    }
    FAIL() << "check did not stop";
}

// A suite's positions use its platform's separator unless it asks for another one.
TEST(FailureForms, ThePositionUsesTheSeparatorTheSuiteAsksFor) {
    struct SeparatorRow {
        std::string_view label;
        std::optional<char> asked;
        std::string expected_path;
    };
    const std::string platform_path =
        std::filesystem::path("unittests/toolkit/error_test.cpp").make_preferred().string();
    const SeparatorRow rows[] = {
        {"platform's own", std::nullopt, platform_path},
        {"backslash", '\\', "unittests\\toolkit\\error_test.cpp"},
        {"slash", '/', "unittests/toolkit/error_test.cpp"},
    };
    // The root as this build names the file (a compiler cache may make the path relative).
    const std::string_view file = SourceLocation::current().file_name();
    // Everything before "unittests" in this file's own name is the root, so the rendered path
    // starts at unittests whether the build used an absolute or a relative path.
    const std::string root(file.substr(0, file.rfind("unittests")));
    for (const SeparatorRow& row : rows) {
        SCOPED_TRACE(row.label);
        configure_failure_reports({false, "GOLDEN_TEST_BACKTRACE", root, row.asked});
        // The line of the SourceLocation::current call on the next line, which is the position
        // being rendered.
        const int line = __LINE__ + 1;
        const SourceLocation location = SourceLocation::current();
        EXPECT_EQ(render_position(location),
                  row.expected_path + ":" + std::to_string(line) + ":" + std::to_string(location.column()));
    }
    // Empty settings restore the defaults, because the settings are shared by the whole process
    // and later tests expect them.
    configure_failure_reports({});
}

TEST(FailureReport, HasTheThreadIdPositionAndMessageAndTheNoteOncePerRun) {
    // Fresh settings arm the note, which only the first report after them carries.
    configure_failure_reports({});
    EXPECT_EQ(failure_report("golden_list_empty", 4242, "tests\\golden_live.cpp:80:5", "boom", ""),
              "\nthread 'golden_list_empty' (4242) panicked at tests\\golden_live.cpp:80:5:\nboom\n"
              "note: run with `GOLDEN_TEST_BACKTRACE=1` environment variable to display a backtrace\n");
    // The second report of the same run has no note.
    EXPECT_EQ(failure_report("b", 1, "p:1:1", "again", ""), "\nthread 'b' (1) panicked at p:1:1:\nagain\n");
    // A non-empty backtrace follows the message as given, and the note stays spent.
    EXPECT_EQ(failure_report("c", 2, "p:1:1", "m", "stack backtrace:\n  0: f\n"),
              "\nthread 'c' (2) panicked at p:1:1:\nm\nstack backtrace:\n  0: f\n");

    // Settings for the next run arm the note again, with the setting they name.
    FailureReportSettings own_setting;
    // The note names whichever setting the configuration gives, so configuring again both re-arms
    // it and changes its text.
    own_setting.backtrace_setting = "MY_SUITE_BACKTRACE";
    configure_failure_reports(own_setting);
    EXPECT_EQ(failure_report("d", 3, "p:1:1", "m", ""),
              "\nthread 'd' (3) panicked at p:1:1:\nm\n"
              "note: run with `MY_SUITE_BACKTRACE=1` environment variable to display a backtrace\n");
    // The defaults are restored for the tests that follow.
    configure_failure_reports({});
}

}  // namespace
}  // namespace harness
