/*
 * Checks default_worker_count against a table of GOLDEN_TEST_THREADS values, each supplied through
 * an injected lookup rather than the real environment. An unset value expects the processor count,
 * a positive integer (a leading plus allowed) expects that number, and zero, a negative number or
 * empty text expect an error message that quotes the value.
 */
#include "harness/worker_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>

namespace harness {
namespace {

// A missing setting means the lookup reports nothing for the name; expected holds either the
// worker count or the exact error text.
struct WorkerRow {
    std::optional<std::string> setting;
    std::variant<std::size_t, std::string> expected;
};

TEST(DefaultWorkerCount, ReadsThePositiveSettingOrCountsProcessors) {
    // hardware_concurrency may return 0 when the count is unknown, so the expected fallback is
    // clamped to at least one.
    const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    const WorkerRow rows[] = {
        {std::nullopt, processors},
        {"3", std::size_t{3}},
        {"+2", std::size_t{2}},
        {"0", "the setting GOLDEN_TEST_THREADS is \"0\", but it should be a positive integer"},
        {"-1", "the setting GOLDEN_TEST_THREADS is \"-1\", but it should be a positive integer"},
        {"", "the setting GOLDEN_TEST_THREADS is \"\", but it should be a positive integer"},
    };
    for (const WorkerRow& row : rows) {
        SCOPED_TRACE(row.setting.value_or("(unset)"));
        // Answers only for GOLDEN_TEST_THREADS and returns nothing for any other name, so each row
        // sees just its own value.
        const settings::Lookup lookup = [&](const std::string& name) {
            return name == "GOLDEN_TEST_THREADS" ? row.setting : std::nullopt;
        };
        const auto count = default_worker_count(lookup);
        EXPECT_EQ(count, row.expected);
    }
}

}  // namespace
}  // namespace harness
