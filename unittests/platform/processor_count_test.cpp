// The default worker count's sources: the text of a cgroup v2 quota and of /proc/self/cgroup, and
// the quota of a cgroup and its parents, read from a tree of files made for the test.
#include "platform/processor_count.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "harness/file_io.h"
#include "harness/temp_directory.h"

namespace harness::platform {
namespace {

struct CpuMaxRow {
    std::string_view text;
    std::optional<std::size_t> processors;
};

constexpr CpuMaxRow cpu_max_rows[] = {
    {"max 100000\n", std::nullopt},
    {"max\n", std::nullopt},
    {"200000 100000\n", 2},
    {"150000 100000\n", 2},  // a part of a processor is rounded up
    {"50000 100000", 1},     // less than one processor still runs one case
    {"1 100000\n", 1},
    {"400000 100000 \n", 4},
    {"100000 0\n", std::nullopt},
    {"-100000 100000\n", std::nullopt},
    {"100000\n", std::nullopt},
    {"lots 100000\n", std::nullopt},
    {"", std::nullopt},
};

TEST(ProcessorCount, ReadsTheQuotaOfACpuMaxText) {
    for (const CpuMaxRow& row : cpu_max_rows) {
        SCOPED_TRACE(std::string(row.text));
        EXPECT_EQ(cpu_max_processors(row.text), row.processors);
    }
}

struct CgroupRow {
    std::string_view text;
    std::optional<std::string> path;
};

const CgroupRow cgroup_rows[] = {
    {"0::/user.slice/user-1000.slice/session-2.scope\n", "/user.slice/user-1000.slice/session-2.scope"},
    {"0::/\n", "/"},
    {"12:cpu,cpuacct:/docker/abc\n0::/docker/abc\n", "/docker/abc"},
    {"12:cpu,cpuacct:/docker/abc\n1:name=systemd:/\n", std::nullopt},
    {"", std::nullopt},
};

TEST(ProcessorCount, FindsTheUnifiedHierarchyInProcSelfCgroup) {
    for (const CgroupRow& row : cgroup_rows) {
        SCOPED_TRACE(std::string(row.text));
        EXPECT_EQ(cgroup_v2_path(row.text), row.path);
    }
}

// A hierarchy below a scratch directory: `files` maps a cgroup's relative directory to its cpu.max.
struct QuotaRow {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    std::string_view cgroup;
    std::optional<std::size_t> processors;
};

TEST(ProcessorCount, TheTightestQuotaOfTheCgroupAndItsParentsBounds) {
    const QuotaRow rows[] = {
        {"no files", {}, "/a/b", std::nullopt},
        {"own quota", {{"a/b", "300000 100000\n"}}, "/a/b", 3},
        {"a parent's tighter quota", {{"a/b", "300000 100000\n"}, {"a", "200000 100000\n"}}, "/a/b", 2},
        {"the child's tighter quota", {{"a/b", "100000 100000\n"}, {"a", "800000 100000\n"}}, "/a/b", 1},
        {"only the parent", {{"a/b", "max 100000\n"}, {"a", "500000 100000\n"}}, "/a/b", 5},
        {"the root's own", {{"", "600000 100000\n"}}, "/a/b", 6},
        {"the root cgroup", {{"", "200000 50000\n"}}, "/", 4},
        {"a sibling does not count", {{"a/c", "100000 100000\n"}}, "/a/b", std::nullopt},
        {"outside the namespace's view", {{"", "200000 100000\n"}, {"x", "100000 100000\n"}}, "/../x", 2},
    };
    for (const QuotaRow& row : rows) {
        SCOPED_TRACE(row.label);
        const TempDirectory scratch = TempDirectory::create("processor_count_test.").value();
        ASSERT_FALSE(scratch.make_directories("a/b"));
        ASSERT_FALSE(scratch.make_directories("a/c"));
        ASSERT_FALSE(scratch.make_directories("x"));
        for (const auto& [directory, text] : row.files) {
            ASSERT_FALSE(scratch.write_file(std::filesystem::path(directory) / "cpu.max", text));
        }
        EXPECT_EQ(cgroup_quota_processors(scratch.path(), row.cgroup), row.processors);
    }
}

TEST(ProcessorCount, AtLeastOneProcessorIsAvailable) { EXPECT_GE(available_processors(), 1u); }

}  // namespace
}  // namespace harness::platform
