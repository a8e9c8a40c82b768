/*
 * Checks how classify_outcome turns a case's expected-failure mode, the failure payload and the
 * run time into an outcome kind and a message. Cases come from integration_test with a fixed path
 * and line. Each row changes only the expected failure before classifying.
 */
#include "runner/outcome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace harness {
namespace {

using namespace std::chrono_literals;

// A nullopt BodyResult is a passing body; it is never run here, since each failure is passed
// straight to classify_outcome.
BodyResult passes() { return std::nullopt; }

struct ClassifyRow {
    const char* label;
    ExpectedFailure expected;
    // The payload's first member says whether the failure carried a string; the "not text" row
    // sets it false to get the non-string message.
    std::optional<FailurePayload> failure;
    OutcomeKind kind;
    std::string message;
};

// A must-fail case that passes gets a message naming the case's path and line. A text mismatch
// quotes the panic message with its newline and quotes escaped, then names the expected substring.
TEST(ClassifyOutcome, JudgesEachExpectedFailureMode) {
    const ClassifyRow rows[] = {
        {"passes", {}, std::nullopt, OutcomeKind::Ok, ""},
        {"fails", {}, FailurePayload{true, "x"}, OutcomeKind::Failed, ""},
        {"must fail, fails", {ShouldFail::Yes, {}}, FailurePayload{true, "x"}, OutcomeKind::Ok, ""},
        {"must fail, passes",
         {ShouldFail::Yes, {}},
         std::nullopt,
         OutcomeKind::FailedWithMessage,
         "test did not panic as expected at src\\a.cpp:7:4"},
        {"text matches",
         {ShouldFail::YesWithText, "needle"},
         FailurePayload{true, "a needle here"},
         OutcomeKind::Ok,
         ""},
        {"with text, passes",
         {ShouldFail::YesWithText, "needle"},
         std::nullopt,
         OutcomeKind::FailedWithMessage,
         "test did not panic as expected at src\\a.cpp:7:4"},
        {"text differs",
         {ShouldFail::YesWithText, "needle"},
         FailurePayload{true, "hay\n\"stack\""},
         OutcomeKind::FailedWithMessage,
         "panic did not contain expected string\n      panic message: \"hay\\n\\\"stack\\\"\"\n "
         "expected substring: \"needle\""},
        {"not text",
         {ShouldFail::YesWithText, "needle"},
         FailurePayload{false, "int"},
         OutcomeKind::FailedWithMessage,
         "expected panic with string value,\n found non-string value: `int`\n     expected substring: "
         "\"needle\""},
    };
    for (const ClassifyRow& row : rows) {
        SCOPED_TRACE(row.label);
        TestCase test_case = integration_test("c", "src\\a.cpp", 7, passes);
        test_case.expected_failure = row.expected;
        const CaseOutcome outcome = classify_outcome(test_case, row.failure, std::nullopt, std::nullopt);
        EXPECT_EQ(outcome.kind, row.kind);
        EXPECT_EQ(outcome.message, row.message);
    }
    // With an empty path, the location part is left out of the message.
    TestCase no_path = integration_test("c", "", 7, passes);
    no_path.expected_failure = {ShouldFail::Yes, {}};
    EXPECT_EQ(classify_outcome(no_path, std::nullopt, std::nullopt, std::nullopt).message,
              "test did not panic as expected");
}

TEST(ClassifyOutcome, TimeLimitAppliesAtTheCriticalTimeOnlyWhenEnforced) {
    const TestCase test_case = integration_test("c", "p", 1, passes);
    TimeLimits limits;
    limits.fail_on_excess = true;
    // With fail_on_excess set, 999ms stays Ok and 1000ms exceeds, so the limit counts as reached
    // at equality.
    EXPECT_EQ(classify_outcome(test_case, std::nullopt, limits, 999ms).kind, OutcomeKind::Ok);
    EXPECT_EQ(classify_outcome(test_case, std::nullopt, limits, 1000ms).kind, OutcomeKind::TimeLimitExceeded);
    // A failure at 2s is still Failed, so a failure outranks the time limit.
    EXPECT_EQ(classify_outcome(test_case, FailurePayload{true, "x"}, limits, 2s).kind, OutcomeKind::Failed);
    limits.fail_on_excess = false;
    // With enforcement off, 2s is no longer judged against the limit.
    EXPECT_EQ(classify_outcome(test_case, std::nullopt, limits, 2s).kind, OutcomeKind::Ok);
    TestCase unknown = test_case;
    unknown.kind = CaseKind::Unknown;
    limits.fail_on_excess = true;
    // An Unknown case kind reaches its limit at 120s instead, as the 119s and 120s calls show.
    EXPECT_EQ(classify_outcome(unknown, std::nullopt, limits, 119s).kind, OutcomeKind::Ok);
    EXPECT_EQ(classify_outcome(unknown, std::nullopt, limits, 120s).kind, OutcomeKind::TimeLimitExceeded);
}

}  // namespace
}  // namespace harness
