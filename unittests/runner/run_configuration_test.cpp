// The run's configuration: the command line's options completed by the settings read when a run
// starts, and which of the two wins.
#include "runner/run_configuration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "platform/processor_count.h"
#include "runner/command_line.h"

namespace harness {
namespace {

using Environment = std::map<std::string, std::string>;

settings::Lookup lookup(const Environment& environment) {
    return [environment](const std::string& name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
    };
}

// The command line read with its settings, then the settings of the run's start.
// An error of the command line is marked as such.
Expected<RunConfiguration> configure(std::vector<std::string> args, const Environment& environment) {
    args.insert(args.begin(), "suite");
    const settings::Source source(lookup(environment));
    const ParsedCommandLine parsed = parse_command_line(args, source);
    if (!parsed.result) {
        return Error(parsed.result.error().code(), "command line: " + parsed.result.error().message());
    }
    return read_run_configuration(std::get<RunOptions>(*parsed.result), source);
}

using WorkersOrMessage = std::variant<std::size_t, std::string>;

struct WorkerRow {
    std::optional<std::string> setting;
    WorkersOrMessage expected;
};

TEST(RunConfiguration, TheWorkerCountIsThePositiveSettingOrTheProcessors) {
    const std::size_t processors = platform::available_processors();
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
        Environment environment;
        if (row.setting) environment["GOLDEN_TEST_THREADS"] = *row.setting;
        const auto configuration = configure({}, environment);
        const WorkersOrMessage read = configuration ? WorkersOrMessage(configuration->worker_count)
                                                    : WorkersOrMessage(configuration.error().message());
        EXPECT_EQ(read, row.expected);
    }
}

// Each row names an option that has a setting of its own: given, the option wins and an invalid
// setting goes unread; absent, the setting is used.
struct PrecedenceRow {
    const char* label;
    std::vector<std::string> args;
    Environment environment;
    std::string expected;  // the field as shown, or the stop message
};

std::string shown(const Expected<RunConfiguration>& configuration) {
    if (!configuration) return configuration.error().message();
    const RunConfiguration& read = *configuration;
    return "workers " + std::to_string(read.worker_count) + ", capture off " +
           std::to_string(read.options.capture_off) + ", shuffle " + std::to_string(read.options.shuffle) + ", seed " +
           (read.options.shuffle_seed ? std::to_string(*read.options.shuffle_seed) : "none");
}

TEST(RunConfiguration, TheCommandLineWinsOverTheSettingOfItsOption) {
    const Environment development{{"GOLDEN_TEST_DEVELOPMENT_BUILD", ""}};
    const auto with = [&](Environment more) {
        more.insert(development.begin(), development.end());
        return more;
    };
    const PrecedenceRow rows[] = {
        {"threads given",
         {"--test-threads", "3"},
         {{"GOLDEN_TEST_THREADS", "zero"}},
         "workers 3, capture off 0, shuffle 0, seed none"},
        {"threads set", {}, {{"GOLDEN_TEST_THREADS", "5"}}, "workers 5, capture off 0, shuffle 0, seed none"},
        // A listing needs no worker count: its setting is not read.
        {"listing", {"--list"}, {{"GOLDEN_TEST_THREADS", "zero"}}, "workers 1, capture off 0, shuffle 0, seed none"},
        {"capture given",
         {"--test-threads=1", "--no-capture"},
         {{"GOLDEN_TEST_NOCAPTURE", "0"}},
         "workers 1, capture off 1, shuffle 0, seed none"},
        {"capture set",
         {"--test-threads=1"},
         {{"GOLDEN_TEST_NOCAPTURE", "1"}},
         "workers 1, capture off 1, shuffle 0, seed none"},
        {"shuffle given",
         {"--test-threads=1", "-Zunstable-options", "--shuffle"},
         with({{"GOLDEN_TEST_SHUFFLE", "0"}}),
         "workers 1, capture off 0, shuffle 1, seed none"},
        {"seed given",
         {"--test-threads=1", "-Zunstable-options", "--shuffle-seed", "5"},
         with({{"GOLDEN_TEST_SHUFFLE_SEED", "abc"}}),
         "workers 1, capture off 0, shuffle 0, seed 5"},
        {"seed set",
         {"--test-threads=1", "-Zunstable-options"},
         with({{"GOLDEN_TEST_SHUFFLE_SEED", "6"}}),
         "workers 1, capture off 0, shuffle 0, seed 6"},
        {"seed set invalid",
         {"--test-threads=1", "-Zunstable-options"},
         with({{"GOLDEN_TEST_SHUFFLE_SEED", "x"}}),
         "command line: the setting GOLDEN_TEST_SHUFFLE_SEED is \"x\", but it should be a number"},
    };
    for (const PrecedenceRow& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(shown(configure(row.args, row.environment)), row.expected);
    }
}

// The settings read when a run starts stop it in table order: the shard settings before the worker
// count.
TEST(RunConfiguration, TheFirstInvalidSettingOfTheRunsStartStopsIt) {
    const Environment environment{{"GOLDEN_TEST_THREADS", "0"}, {"GOLDEN_TEST_SHARD_INDEX", "0"}};
    EXPECT_EQ(shown(configure({}, environment)),
              "the setting GOLDEN_TEST_SHARD_INDEX is \"0\", but GOLDEN_TEST_TOTAL_SHARDS is not set; set both or "
              "neither");
    Environment without_shard = environment;
    without_shard.erase("GOLDEN_TEST_SHARD_INDEX");
    EXPECT_EQ(shown(configure({}, without_shard)),
              "the setting GOLDEN_TEST_THREADS is \"0\", but it should be a positive integer");
}

}  // namespace
}  // namespace harness
