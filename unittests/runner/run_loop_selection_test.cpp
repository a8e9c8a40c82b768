// Which cases a run takes and in what order: filters, a shuffle with or without a seed, and a
// shard with its settings and the runner's status file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "harness/text.h"
#include "runner/shuffle.h"
#include "unittests/runner/case_names.h"
#include "unittests/runner/run_loop_fixture.h"

namespace harness::testing {
namespace {

// The names of the started cases in the order they started, separated by single spaces.
std::string started_names(const std::vector<std::string>& events) {
    // Builds the result by keeping only events that begin with "started " and dropping those 8
    // characters. A space goes only before names after the first. For example, {"suite 2",
    // "started a", "finished a ok", "started b"} gives "a b", and events with no start give "".
    std::string started;
    for (const auto& event : events) {
        if (event.starts_with("started ")) started += (started.empty() ? "" : " ") + event.substr(8);
    }
    return started;
}

// The filter "zzz" matches neither case, so nothing runs. The run still passes with status 0, the
// report still opens and closes ("suite 0", then "end"), and both cases are counted as filtered
// out rather than dropped silently.
TEST_F(RunLoopTest, NothingSelectedStillReportsStartAndFinish) {
    const TestCase registry[] = {make_case("a", passes), make_case("b", passes)};
    RunOptions options = workers(2);
    options.filters = {"zzz"};
    EXPECT_EQ(run(registry, options), 0);
    const std::vector<std::string> expected = {"suite 0", "end"};
    EXPECT_EQ(recording.events, expected);
    EXPECT_EQ(recording.final_tally->filtered_out, 2u);
}

// The expected order comes from applying shuffle_cases with the same seed to a copy of the
// registry. So this holds only while shuffle_cases gives the same order for the same seed and
// input. The first event shows the 14 cases of suite_names and the seed.
TEST_F(RunLoopTest, ASeedShufflesTheRunAndReachesTheReport) {
    const std::vector<TestCase> registry = cases_named(suite_names);
    RunOptions options = workers(1);
    options.shuffle_seed = 42;
    EXPECT_EQ(run(registry, options), 0);
    EXPECT_EQ(recording.events.front(), "suite 14 seed 42");
    std::vector<TestCase> expected = registry;
    shuffle_cases(42, expected);
    EXPECT_EQ(started_names(recording.events), names_of(expected));
}

// A clock seed changes from run to run, so only the prefix of the first event is checked. It must
// still name a seed so a failing order can be replayed.
TEST_F(RunLoopTest, ShuffleWithoutSeedTakesOneFromTheClock) {
    const std::vector<TestCase> registry = cases_named(suite_names);
    RunOptions options = workers(1);
    options.shuffle = true;
    run(registry, options);
    EXPECT_TRUE(recording.events.front().starts_with("suite 14 seed ")) << recording.events.front();
}

TEST_F(RunLoopTest, AShardRunsItsShareShuffledWithinAndCountsTheRestFilteredOut) {
    const std::vector<TestCase> registry = cases_named(suite_names);
    environment["GOLDEN_TEST_TOTAL_SHARDS"] = "3";
    environment["GOLDEN_TEST_SHARD_INDEX"] = "1";
    std::vector<TestCase> share;
    // Shard index 1 of 3 takes every third case from position 1. With 14 cases that is positions
    // 1, 4, 7, 10 and 13: 5 cases, and the other 9 are filtered out. This matches "suite 5" and
    // the tally below.
    for (std::size_t at = 1; at < registry.size(); at += 3) share.push_back(registry[at]);

    EXPECT_EQ(run(registry, workers(1)), 0);
    EXPECT_EQ(recording.events.front(), "suite 5");
    EXPECT_EQ(started_names(recording.events), names_of(share));
    EXPECT_EQ(recording.final_tally->filtered_out, 9u);

    // Only the recording is reset; the environment keeps the shard settings for the second run.
    recording = {};
    RunOptions options = workers(1);
    options.shuffle_seed = 42;
    EXPECT_EQ(run(registry, options), 0);
    // The share is shuffled on its own. This shows the shard is chosen from registry order first
    // and the seed then orders only within it.
    shuffle_cases(42, share);
    EXPECT_EQ(started_names(recording.events), names_of(share));
    EXPECT_TRUE(error_lines.empty());
}

// Uses the runner's own shard setting names. Index 0 of 2 takes positions 0, 2 and 4, which are a,
// c and e. The status file is removed first, so its existence afterwards shows that this listing
// created it, empty.
TEST_F(RunLoopTest, AListingShowsTheShardAndTouchesTheRunnersStatusFile) {
    const std::vector<TestCase> registry = cases_named({"a", "b", "c", "d", "e"});
    const auto status = temporary_path("shard_status");
    std::filesystem::remove(status);
    environment[settings::runner_total_shards] = "2";
    environment[settings::runner_shard_index] = "0";
    environment[settings::runner_shard_status_file] = status.string();
    RunOptions options;
    options.list = true;
    EXPECT_EQ(run(registry, options), 0);
    const std::vector<std::string> expected = {"discovery", "discovered a test", "discovered c test",
                                               "discovered e test", "completed"};
    EXPECT_EQ(recording.events, expected);
    EXPECT_TRUE(std::filesystem::exists(status));
    EXPECT_EQ(take_file(status), "");
}

TEST_F(RunLoopTest, InvalidShardSettingsStopARunOrAListingBeforeAnything) {
    struct Row {
        std::map<std::string, std::string> settings;
        bool list;
        std::string error;
    };
    // The last row expects creating a file at this path to fail. The expected message stops after
    // the colon because the system's reason follows it.
    const auto status = temporary_path("unreachable/shard_status");
    const Row rows[] = {
        {{{"GOLDEN_TEST_TOTAL_SHARDS", "0"}, {"GOLDEN_TEST_SHARD_INDEX", "0"}},
         false,
         "error: the setting GOLDEN_TEST_TOTAL_SHARDS is \"0\", but it should be a positive integer"},
        {{{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "2"}, {"TEST_SHARD_STATUS_FILE", "never"}},
         true,
         "error: the setting TEST_SHARD_INDEX is \"2\", but it should be less than TEST_TOTAL_SHARDS (2)"},
        {{{"GOLDEN_TEST_SHARD_INDEX", "0"}},
         true,
         "error: the setting GOLDEN_TEST_SHARD_INDEX is \"0\", but GOLDEN_TEST_TOTAL_SHARDS is not set; set "
         "both or neither"},
        {{{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "1"}, {"TEST_SHARD_STATUS_FILE", status.string()}},
         false,
         "error: could not create the shard status file " + quoted_text(status.string()) + ": "},
    };
    const TestCase registry[] = {make_case("a", records_that_it_ran)};
    // Each row replaces the whole environment and clears all state from the previous row, so one
    // row's settings or errors cannot leak into the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        environment = row.settings;
        recording = {};
        error_lines.clear();
        body_ran = false;
        RunOptions options = workers(1);
        options.list = row.list;
        EXPECT_EQ(run(registry, options), failure_exit_status);
        EXPECT_FALSE(body_ran);
        EXPECT_TRUE(recording.events.empty());
        ASSERT_EQ(error_lines.size(), 1u);
        // A prefix match, because the status-file row's message goes on with the system's reason.
        EXPECT_TRUE(error_lines[0].starts_with(row.error)) << error_lines[0];
    }
    // The second row names a status file "never" but has an out-of-range index. The file must not
    // exist, which shows the settings are checked before any status file is created.
    EXPECT_FALSE(std::filesystem::exists("never"));
}

}  // namespace
}  // namespace harness::testing
