#include "harness/platform/run_deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace golden_live {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Clock = harness::RunDeadline::Clock;

constexpr milliseconds grace = harness::leftover_grace;

struct GraceRow {
    const char* why;
    std::optional<nanoseconds> limit;
    nanoseconds exited;     // when the tool itself exited, after the start
    nanoseconds grace_end;  // until when its output is read, after the start
    bool timed_out;         // when the output has not ended by then
};

// Instants are counted from the run's start. `timed_out` is what the runner decides when the output
// of a tool that exited in time has not ended by the end of the grace.
constexpr GraceRow grace_rows[] = {
    {"without a limit the whole grace follows the exit and the run is never late", std::nullopt,
     milliseconds{5000}, milliseconds{5000} + grace, false},
    {"a limit far off leaves the whole grace", milliseconds{60'000}, milliseconds{5000},
     milliseconds{5000} + grace, false},
    {"a limit within the grace cuts it short, and the run is then late", milliseconds{5000} + grace / 2,
     milliseconds{5000}, milliseconds{5000} + grace / 2, true},
    {"a limit one tick after the grace leaves the whole grace, and the run in time",
     milliseconds{5000} + grace + nanoseconds{1}, milliseconds{5000}, milliseconds{5000} + grace, false},
    {"a limit that ends with the grace: reaching the deadline is being late", milliseconds{5000} + grace,
     milliseconds{5000}, milliseconds{5000} + grace, true},
    {"an exit at the deadline leaves no grace at all", milliseconds{5000}, milliseconds{5000},
     milliseconds{5000}, true},
    {"a limit of nothing ends the grace at the start", nanoseconds{0}, nanoseconds{0}, nanoseconds{0},
     true},
};

TEST(RunDeadline, TheGraceAfterTheToolsExitEndsAtTheDeadlineWhenThatComesFirst) {
    const Clock::time_point start = Clock::now();
    for (const GraceRow& row : grace_rows) {
        SCOPED_TRACE(row.why);
        const harness::RunDeadline run(row.limit, start);
        ASSERT_EQ(run.deadline().has_value(), row.limit.has_value());
        if (row.limit) {
            EXPECT_EQ(*run.deadline(), start + *row.limit);
        }
        const Clock::time_point grace_end = run.grace_end(start + row.exited);
        EXPECT_EQ(grace_end, start + row.grace_end);
        EXPECT_EQ(run.passed(grace_end), row.timed_out);
    }
}

}  // namespace
}  // namespace golden_live
