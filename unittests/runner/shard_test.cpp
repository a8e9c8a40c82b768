// The shard settings and the share of the selection that each shard keeps.
#include "runner/shard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/system.h"
#include "runner/run_options.h"
#include "unittests/support/file_name_probe.h"

namespace harness {
namespace {

BodyResult passes() { return std::nullopt; }

using Environment = std::map<std::string, std::string>;

// The map is copied into the lookup. A missing name comes back as nullopt, meaning unset.
settings::Lookup lookup(const Environment& environment) {
    return [environment](const std::string& name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
    };
}

std::vector<TestCase> cases_named(std::initializer_list<const char*> names) {
    std::vector<TestCase> cases;
    for (const char* name : names) cases.push_back(integration_test(name, "p", 1, passes));
    return cases;
}

// Space-joined names; no cases give "".
std::string names(const std::vector<TestCase>& cases) {
    std::string text;
    for (const TestCase& test_case : cases) text += (text.empty() ? "" : " ") + std::string(test_case.name);
    return text;
}

TEST(KeepShard, CountsPositionsInNameOrderAndKeepsTheGivenOrder) {
    struct Row {
        Shard shard;
        const char* expected;
    };
    // Not in name order: positions are a=0, b=1, c=2, d=3, e=4.
    const Row rows[] = {
        {{0, 1}, "d b e a c"}, {{0, 2}, "e a c"}, {{1, 2}, "d b"}, {{2, 3}, "c"}, {{4, 5}, "e"}, {{5, 6}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.shard.index) + " of " + std::to_string(row.shard.total));
        // Rebuilt for each row because keep_shard narrows the vector in place.
        std::vector<TestCase> cases = cases_named({"d", "b", "e", "a", "c"});
        keep_shard(cases, row.shard);
        EXPECT_EQ(names(cases), row.expected);
    }
}

// For every shard count, the shards of a selection split it: each selected case lands in exactly
// one shard, nothing else does, and the filters, skips and ignored mode apply before the split.
TEST(SelectCases, ShardsSplitTheSelectionAfterFiltersAndSkips) {
    std::vector<TestCase> registry = cases_named({"fork_a", "fork_b", "golden_a", "golden_b", "golden_c", "golden_d",
                                                  "pick_a", "pick_b", "pick_c", "pick_d", "pick_e"});
    // golden_c and pick_d are marked ignored, so the skip and "only ignored" rows change what is
    // selected before the split.
    registry[4].ignore = true;
    registry[9].ignore = true;
    struct Row {
        const char* label;
        std::vector<std::string> filters;
        std::vector<std::string> skip;
        IgnoredMode ignored = IgnoredMode::Skip;
    };
    const Row rows[] = {
        {"everything", {}, {}},
        {"filters", {"golden", "pick"}, {}},
        {"skips", {}, {"_b"}},
        {"filters and skips", {"golden", "pick"}, {"_a", "pick_c"}},
        {"only ignored", {}, {}, IgnoredMode::Only},
        {"nothing selected", {"zzz"}, {}},
    };
    for (const Row& row : rows) {
        RunOptions options;
        options.filters = row.filters;
        options.skip = row.skip;
        options.ignored = row.ignored;
        // The unsharded selection is the reference each shard is compared with.
        const std::vector<TestCase> whole = select_cases(registry, options);
        for (std::uint64_t total = 1; total <= 5; ++total) {
            SCOPED_TRACE(std::string(row.label) + ", " + std::to_string(total) + " shards");
            std::multiset<std::string> seen;
            for (std::uint64_t index = 0; index < total; ++index) {
                options.shard = Shard{index, total};
                const std::vector<TestCase> share = select_cases(registry, options);
                for (const TestCase& test_case : share) seen.insert(std::string(test_case.name));
                // A shard keeps the order and the adjusted ignore flags of the selection.
                std::vector<TestCase> expected = whole;
                // The expected share is keep_shard applied to a copy of the whole selection.
                keep_shard(expected, *options.shard);
                EXPECT_EQ(names(share), names(expected));
                for (std::size_t at = 0; at < share.size(); ++at) {
                    EXPECT_EQ(share[at].ignore, expected[at].ignore) << share[at].name;
                }
                // Sizes differ by at most one between shards.
                EXPECT_LE(share.size(), whole.size() / total + 1);
                // For example, 9 selected cases over 4 shards allow shares of 2 or 3.
                EXPECT_GE(share.size(), whole.size() / total);
            }
            std::multiset<std::string> all;
            for (const TestCase& test_case : whole) all.insert(std::string(test_case.name));
            EXPECT_EQ(seen, all);  // a multiset: a case in two shards would show twice
        }
    }
}

// One case of the shard request table. An empty error means the request must succeed with the
// given shard and status file.
struct RequestRow {
    const char* label;
    Environment environment;
    std::optional<Shard> shard;  // when the request is valid
    std::optional<std::string> status_file;
    std::string error;  // the stop message, or empty
};

// The harness pair takes precedence, and an invalid runner pair is not checked once it does. The
// status file is kept only when the runner pair is set, and an empty name counts as none. A
// leading plus sign is accepted. A half-set harness pair is an error, not a fall back to the
// runner pair.
TEST(ShardRequest, ReadsOnePairOfSettingsAndRefusesInvalidValues) {
    const RequestRow rows[] = {
        {"nothing set", {}, std::nullopt, std::nullopt, ""},
        {"status file alone", {{"TEST_SHARD_STATUS_FILE", "s"}}, std::nullopt, std::nullopt, ""},
        {"harness pair",
         {{"GOLDEN_TEST_TOTAL_SHARDS", "3"}, {"GOLDEN_TEST_SHARD_INDEX", "2"}},
         Shard{2, 3},
         std::nullopt,
         ""},
        {"plus sign",
         {{"GOLDEN_TEST_TOTAL_SHARDS", "+3"}, {"GOLDEN_TEST_SHARD_INDEX", "+0"}},
         Shard{0, 3},
         std::nullopt,
         ""},
        {"harness pair with a status file",
         {{"GOLDEN_TEST_TOTAL_SHARDS", "2"}, {"GOLDEN_TEST_SHARD_INDEX", "1"}, {"TEST_SHARD_STATUS_FILE", "s"}},
         Shard{1, 2},
         std::nullopt,
         ""},
        {"runner pair",
         {{"TEST_TOTAL_SHARDS", "4"}, {"TEST_SHARD_INDEX", "1"}, {"TEST_SHARD_STATUS_FILE", "s"}},
         Shard{1, 4},
         "s",
         ""},
        {"runner pair without a status file",
         {{"TEST_TOTAL_SHARDS", "4"}, {"TEST_SHARD_INDEX", "0"}},
         Shard{0, 4},
         std::nullopt,
         ""},
        {"empty status file name",
         {{"TEST_TOTAL_SHARDS", "4"}, {"TEST_SHARD_INDEX", "0"}, {"TEST_SHARD_STATUS_FILE", ""}},
         Shard{0, 4},
         std::nullopt,
         ""},
        {"harness pair wins",
         {{"GOLDEN_TEST_TOTAL_SHARDS", "2"},
          {"GOLDEN_TEST_SHARD_INDEX", "0"},
          {"TEST_TOTAL_SHARDS", "5"},
          {"TEST_SHARD_INDEX", "4"},
          {"TEST_SHARD_STATUS_FILE", "s"}},
         Shard{0, 2},
         "s",
         ""},
        {"harness pair wins over an invalid runner pair",
         {{"GOLDEN_TEST_TOTAL_SHARDS", "2"}, {"GOLDEN_TEST_SHARD_INDEX", "1"}, {"TEST_TOTAL_SHARDS", "x"}},
         Shard{1, 2},
         std::nullopt,
         ""},
        {"total not a number",
         {{"GOLDEN_TEST_TOTAL_SHARDS", "x"}, {"GOLDEN_TEST_SHARD_INDEX", "0"}},
         std::nullopt,
         std::nullopt,
         "the setting GOLDEN_TEST_TOTAL_SHARDS is \"x\", but it should be a positive integer"},
        {"total empty",
         {{"GOLDEN_TEST_TOTAL_SHARDS", ""}, {"GOLDEN_TEST_SHARD_INDEX", "0"}},
         std::nullopt,
         std::nullopt,
         "the setting GOLDEN_TEST_TOTAL_SHARDS is \"\", but it should be a positive integer"},
        {"total zero",
         {{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "0"}},
         std::nullopt,
         std::nullopt,
         "the setting TEST_TOTAL_SHARDS is \"0\", but it should be a positive integer"},
        {"index negative",
         {{"GOLDEN_TEST_TOTAL_SHARDS", "2"}, {"GOLDEN_TEST_SHARD_INDEX", "-1"}},
         std::nullopt,
         std::nullopt,
         "the setting GOLDEN_TEST_SHARD_INDEX is \"-1\", but it should be a non-negative integer"},
        {"index not a number",
         {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "one"}},
         std::nullopt,
         std::nullopt,
         "the setting TEST_SHARD_INDEX is \"one\", but it should be a non-negative integer"},
        {"index equal to the total",
         {{"GOLDEN_TEST_TOTAL_SHARDS", "3"}, {"GOLDEN_TEST_SHARD_INDEX", "3"}},
         std::nullopt,
         std::nullopt,
         "the setting GOLDEN_TEST_SHARD_INDEX is \"3\", but it should be less than GOLDEN_TEST_TOTAL_SHARDS (3)"},
        {"index beyond the total",
         {{"TEST_TOTAL_SHARDS", "+2"}, {"TEST_SHARD_INDEX", "7"}},
         std::nullopt,
         std::nullopt,
         "the setting TEST_SHARD_INDEX is \"7\", but it should be less than TEST_TOTAL_SHARDS (2)"},
        {"index alone",
         {{"GOLDEN_TEST_SHARD_INDEX", "1"}},
         std::nullopt,
         std::nullopt,
         "the setting GOLDEN_TEST_SHARD_INDEX is \"1\", but GOLDEN_TEST_TOTAL_SHARDS is not set; set both or "
         "neither"},
        {"total alone",
         {{"TEST_TOTAL_SHARDS", "2"}},
         std::nullopt,
         std::nullopt,
         "the setting TEST_TOTAL_SHARDS is \"2\", but TEST_SHARD_INDEX is not set; set both or neither"},
        {"harness half pair does not fall back to the runner pair",
         {{"GOLDEN_TEST_TOTAL_SHARDS", "2"}, {"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "0"}},
         std::nullopt,
         std::nullopt,
         "the setting GOLDEN_TEST_TOTAL_SHARDS is \"2\", but GOLDEN_TEST_SHARD_INDEX is not set; set both or "
         "neither"},
    };
    for (const RequestRow& row : rows) {
        SCOPED_TRACE(row.label);
        const auto request = read_shard_request(lookup(row.environment));
        if (!row.error.empty()) {
            ASSERT_FALSE(request);
            EXPECT_EQ(request.error().message(), row.error);
            // Every refusal carries the InvalidSetting code as well as its message.
            EXPECT_EQ(request.error().code(), HarnessErrc::InvalidSetting);
            continue;
        }
        ASSERT_TRUE(request) << request.error().message();
        const ShardRequest& read = *request;
        // A request may succeed with no shard, as with nothing set or a status file alone.
        ASSERT_EQ(read.shard.has_value(), row.shard.has_value());
        if (row.shard) {
            EXPECT_EQ(read.shard->index, row.shard->index);
            EXPECT_EQ(read.shard->total, row.shard->total);
        }
        EXPECT_EQ(read.status_file, row.status_file);
    }
}

// The environment, with `name` set to a value that is not text: bytes that are not UTF-8 (POSIX)
// or UTF-16 with an unpaired surrogate (Windows).
settings::Lookup with_not_text(const Environment& environment, std::string name, SettingValue::Native native) {
    // `name` answers with the not-text value, names in the map with their text, and every other
    // name is unset.
    return [environment, name = std::move(name), native = std::move(native)](const std::string& asked) {
        if (asked == name) return SettingValue::not_text(native);
        const auto found = environment.find(asked);
        return found == environment.end() ? SettingValue() : SettingValue(found->second);
    };
}

SettingValue::Native not_text_native() {
    using Unit = SettingValue::Native::value_type;
    // The digit '7' followed by one unit that is not valid text.
    SettingValue::Native native(1, Unit('7'));
    native.push_back(static_cast<Unit>(sizeof(Unit) == 1 ? 0xFF : 0xD800));
    return native;
}

TEST(ShardRequest, APairSettingThatIsNotTextIsRefusedByName) {
    struct Row {
        const char* name;
        Environment others;
    };
    // The row where the index is set alone shows the text check comes before the check that both
    // halves are set.
    const Row rows[] = {
        {"GOLDEN_TEST_TOTAL_SHARDS", {{"GOLDEN_TEST_SHARD_INDEX", "0"}}},
        {"GOLDEN_TEST_SHARD_INDEX", {{"GOLDEN_TEST_TOTAL_SHARDS", "2"}}},
        {"GOLDEN_TEST_SHARD_INDEX", {}},
        {"TEST_TOTAL_SHARDS", {{"TEST_SHARD_INDEX", "0"}}},
        {"TEST_SHARD_INDEX", {}},
    };
    const std::string shown = SettingValue::not_text(not_text_native()).quoted();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto request = read_shard_request(with_not_text(row.others, row.name, not_text_native()));
        ASSERT_FALSE(request);
        EXPECT_EQ(request.error().message(),
                  std::string("the setting ") + row.name + " is " + shown + ", but it should be valid Unicode text");
    }
}

// A status file name that is not text is accepted and kept in its native form, unlike the pair
// settings.
TEST(ShardRequest, AStatusFileThatIsNotTextIsAskedForInItsOwnForm) {
    const auto request = read_shard_request(with_not_text({{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "1"}},
                                                          "TEST_SHARD_STATUS_FILE", not_text_native()));
    ASSERT_TRUE(request) << request.error().message();
    ASSERT_TRUE(request->status_file);
    const ShardRequest& read = *request;
    EXPECT_EQ(read.status_file->native(), not_text_native());
}

class TouchFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Named by process id like the other fixture, but not cleared first; create_directories
        // accepts an existing directory.
        directory =
            std::filesystem::temp_directory_path() / ("shard_test_" + std::to_string(platform::current_process_id()));
        std::filesystem::create_directories(directory);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::string path_of(const std::string& name) const { return (directory / name).string(); }

    // Reads the file as raw bytes through its buffer.
    static std::string contents(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::filesystem::path directory;
};

TEST_F(TouchFileTest, CreatesAMissingFileEmpty) {
    const std::string path = path_of("status");
    // An empty message means touch_file succeeded.
    EXPECT_EQ(touch_file(path).message(), "");
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(TouchFileTest, KeepsTheContentsOfAnExistingFileAndRenewsItsTime) {
    const std::string path = path_of("status");
    std::ofstream(path, std::ios::binary) << "kept";
    // Setting the time an hour back and requiring it to be over thirty minutes later leaves room
    // for coarse file timestamps.
    const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(path, old_time);
    EXPECT_EQ(touch_file(path).message(), "");
    EXPECT_EQ(contents(path), "kept");
    EXPECT_GT(std::filesystem::last_write_time(path), old_time + std::chrono::minutes(30));
}

TEST_F(TouchFileTest, AFileInAMissingDirectoryIsAnErrorNamingIt) {
    const std::string path = path_of("missing/status");
    const Error error = touch_file(path);
    ASSERT_TRUE(error);
    // The error keeps the system's cause, and its message quotes the path up to "status".
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    EXPECT_TRUE(error.message().starts_with("could not create the shard status file \"")) << error.message();
    EXPECT_NE(error.message().find("status\": "), std::string::npos) << error.message();
    // No parent directory is created, so the file stays absent.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(TouchFileTest, AStatusFileNamedByAValueThatIsNotTextIsCreatedUnderThatName) {
    // The status file's name is the directory path followed by an unreadable tail.
    SettingValue::Native name = (directory / "status").native();
    name += not_text_native();
    if (!testing::can_make_file_named(name)) {
        GTEST_SKIP() << "this file system cannot hold a name that is not text (Wine: UTF-8 names)";
    }
    // The request goes through the same settings path as a real run, and touch_file then gets its
    // native name unchanged.
    const auto request = read_shard_request(settings::Source(
        with_not_text({{"TEST_TOTAL_SHARDS", "1"}, {"TEST_SHARD_INDEX", "0"}}, "TEST_SHARD_STATUS_FILE", name)));
    ASSERT_TRUE(request) << request.error().message();
    const auto& status_file = request->status_file;
    ASSERT_TRUE(status_file);
    EXPECT_EQ(touch_file(*status_file).message(), "");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(name)));
}

}  // namespace
}  // namespace harness
