/*
 * Tests the pulse clock. next_pulse gives the next multiple of the period that lies strictly after
 * a time, including times before the epoch. parse_pulse_period accepts only plain decimal digits.
 */
#include "kro_stand_in/pulse.h"

#include <chrono>
#include <optional>

#include <gtest/gtest.h>

namespace kro {
namespace {

using namespace std::chrono_literals;

// "Strictly after" means a time already on a multiple moves a whole period on: 60s with a period
// of 60 gives 120s. Negative times round toward the later multiple: -1s gives 0s, and -61s gives
// -60s.
TEST(Pulse, NextPulseIsTheNextMultipleOfThePeriodStrictlyAfterNow) {
    struct Row {
        std::chrono::seconds now;
        std::chrono::seconds period;
        std::chrono::seconds pulse;
    };
    const Row rows[] = {
        {0s, 60s, 60s},
        {1s, 60s, 60s},
        {59s, 60s, 60s},
        {60s, 60s, 120s},
        {61s, 60s, 120s},
        {1000s, 60s, 1020s},
        {-1s, 60s, 0s},
        {-60s, 60s, 0s},
        {-61s, 60s, -60s},
        {3599s, 3600s, 3600s},
        {86400s, 86400s, 172800s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.now.count());
        EXPECT_EQ(next_pulse(UtcSeconds{row.now}, row.period), UtcSeconds{row.pulse});
    }
}

// Leading zeros and zero itself are accepted, so "007" reads as 7s. A sign, a unit suffix, spaces,
// hex, empty text or a number too long to fit all give no period.
TEST(Pulse, PeriodIsPlainDecimalSeconds) {
    struct Row {
        const char* text;
        std::optional<std::chrono::seconds> period;
    };
    const Row rows[] = {
        {"60", 60s}, {"0", 0s},   {"007", 7s}, {"86401", 86401s}, {"", {}},     {"-60", {}},
        {"+60", {}}, {"60s", {}}, {" 60", {}}, {"6 0", {}},       {"0x3c", {}}, {"99999999999999999999", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parse_pulse_period(row.text), row.period);
    }
}

}  // namespace
}  // namespace kro
