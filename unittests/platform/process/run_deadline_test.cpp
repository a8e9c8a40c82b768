#include "platform/run_deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "harness/process.h"

namespace harness {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Clock = RunDeadline::Clock;

struct GraceRow {
    const char* why;
    std::optional<nanoseconds> limit;
    nanoseconds exited;     // when the tool itself exited, after the start
    nanoseconds grace_end;  // until when its output is read, after the start
    bool timed_out;         // when the output has not ended by then
};

// Instants are counted from the run's start. `timed_out` is what the runner decides when the output
// of a tool that exited in time has not ended by the end of the grace.
std::vector<GraceRow> grace_rows(nanoseconds grace) {
    return {
        {"without a limit the whole grace follows the exit and the run is never late", std::nullopt, milliseconds{5000},
         milliseconds{5000} + grace, false},
        {"a limit far off leaves the whole grace", milliseconds{60'000}, milliseconds{5000}, milliseconds{5000} + grace,
         false},
        {"a limit within the grace cuts it short, and the run is then late", milliseconds{5000} + grace / 2,
         milliseconds{5000}, milliseconds{5000} + grace / 2, true},
        {"a limit one tick after the grace leaves the whole grace, and the run in time",
         milliseconds{5000} + grace + nanoseconds{1}, milliseconds{5000}, milliseconds{5000} + grace, false},
        {"a limit that ends with the grace: reaching the deadline is being late", milliseconds{5000} + grace,
         milliseconds{5000}, milliseconds{5000} + grace, true},
        {"an exit at the deadline leaves no grace at all", milliseconds{5000}, milliseconds{5000}, milliseconds{5000},
         true},
        {"a limit of nothing ends the grace at the start", nanoseconds{0}, nanoseconds{0}, nanoseconds{0}, true},
    };
}

TEST(RunDeadline, TheGraceAfterTheToolsExitEndsAtTheDeadlineWhenThatComesFirst) {
    const Clock::time_point start = Clock::now();
    // The runner's default grace, and a command's own.
    for (const nanoseconds grace : {nanoseconds{default_leftover_grace}, nanoseconds{milliseconds{250}}}) {
        for (const GraceRow& row : grace_rows(grace)) {
            SCOPED_TRACE(std::string(row.why) + ", a grace of " + std::to_string(grace.count()) + " ns");
            const RunDeadline run(row.limit, grace, start);
            EXPECT_EQ(run.leftover_grace(), grace);
            ASSERT_EQ(run.deadline().has_value(), row.limit.has_value());
            if (row.limit) {
                EXPECT_EQ(*run.deadline(), start + *row.limit);
            }
            const Clock::time_point grace_end = run.grace_end(start + row.exited);
            EXPECT_EQ(grace_end, start + row.grace_end);
            EXPECT_EQ(run.passed(grace_end), row.timed_out);
        }
    }
}

}  // namespace
}  // namespace harness
