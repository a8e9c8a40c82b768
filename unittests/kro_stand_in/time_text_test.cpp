// The timestamp form of the tool's files and the "… ago" descriptions the picker shows.
#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "kro_stand_in/relative_time.h"
#include "kro_stand_in/utc_time.h"

namespace kro {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Each row must parse to its time and format back to exactly the same text. The year-1 row shows
// the year is zero-padded to four digits. The 2024 row checks a leap day at the last second.
TEST(UtcStamp, ReadsAndWritesTheTimestampForm) {
    struct Row {
        const char* text;
        UtcSeconds time;
    };
    const Row rows[] = {
        {"2026-05-10T14:00:00Z", sys_days{2026y / May / 10} + 14h},
        {"1970-01-01T00:00:00Z", UtcSeconds{}},
        {"2024-02-29T23:59:59Z", sys_days{2024y / February / 29} + 23h + 59min + 59s},
        {"0001-01-01T00:00:00Z", sys_days{year{1} / January / 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parse_utc_stamp(row.text), std::optional<UtcSeconds>(row.time));
        EXPECT_EQ(format_utc_stamp(row.time), row.text);
    }
}

// Only the exact form with a trailing Z is accepted. A missing or lowercase Z or T, fractions,
// offsets, a space separator, an unpadded month, a sign or a stray letter are all refused.
// Impossible dates are refused too, such as February 30 and February 29 in 2025, as are
// out-of-range fields like month 13, hour 24 or second 60.
TEST(UtcStamp, RefusesEveryOtherForm) {
    const char* const rows[] = {
        "",
        "2026-05-10T14:00:00",
        "2026-05-10T14:00:00.5Z",
        "2026-05-10T14:00:00+00:00",
        "2026-05-10 14:00:00Z",
        "2026-5-10T14:00:00Z",
        "+026-05-10T14:00:00Z",
        "2026-05-10T14:00:0aZ",
        "2026-02-30T00:00:00Z",
        "2025-02-29T00:00:00Z",
        "2026-13-01T00:00:00Z",
        "2026-00-01T00:00:00Z",
        "2026-05-10T24:00:00Z",
        "2026-05-10T14:60:00Z",
        "2026-05-10T14:00:60Z",
        "2026-05-10t14:00:00z",
    };
    for (const char* text : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_utc_stamp(text), std::nullopt);
    }
}

// Ages are cut down to the largest whole unit, not rounded: 119s reads "1 minute ago" and 47h
// reads "1 day ago". A count of 1 uses the singular. Days is the largest unit, so 400 days stays
// in days. A negative age reads "in the future".
TEST(RelativeTime, NamesTheLargestWholeUnit) {
    struct Row {
        seconds age;
        const char* text;
    };
    const Row rows[] = {
        {-1s, "in the future"},
        {0s, "less than a minute ago"},
        {59s, "less than a minute ago"},
        {60s, "1 minute ago"},
        {119s, "1 minute ago"},
        {120s, "2 minutes ago"},
        {59min + 59s, "59 minutes ago"},
        {1h, "1 hour ago"},
        {3h + 2s, "3 hours ago"},
        {23h + 59min, "23 hours ago"},
        {24h, "1 day ago"},
        {47h, "1 day ago"},
        {48h, "2 days ago"},
        {5 * 24h + 1s, "5 days ago"},
        {400 * 24h, "400 days ago"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.age.count());
        EXPECT_EQ(describe_age(row.age), row.text);
    }
}

}  // namespace
}  // namespace kro
