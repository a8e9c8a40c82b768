// The names of a whole-file replacement's temporary files, which a later replacement reads back to
// find whose they were.
#include "platform/atomic_file_steps.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/system.h"

namespace harness::platform {
namespace {

using Native = std::filesystem::path::string_type;

TEST(TempFileName, NamesThisProcessAndNeverRepeats) {
    const std::filesystem::path file = std::filesystem::path("golden") / "list_empty.stdout";
    const std::filesystem::path first = next_temp_name(file);
    const std::filesystem::path second = next_temp_name(file);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), file.parent_path());
    const Native prefix = temp_prefix(file).native();
    const Native name = first.filename().native();
    ASSERT_EQ(name.substr(0, prefix.size()), prefix);
    EXPECT_EQ(writer_of(name.substr(prefix.size())), platform::current_process_id());
}

TEST(TempFileName, TheWriterIsReadOnlyFromTheNamesOwnForm) {
    struct Row {
        std::string_view rest;
        std::optional<std::uint64_t> writer;
    };
    constexpr Row rows[] = {
        {"42-0", 42},
        {"18446744073709551615-7", UINT64_MAX},
        {"18446744073709551616-7", std::nullopt},  // too large for a process id
        {"42", std::nullopt},                      // no "-<number>" after it
        {"-3", std::nullopt},
        {"4a-3", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rest);
        EXPECT_EQ(writer_of(Native(row.rest.begin(), row.rest.end())), row.writer);
    }
}

}  // namespace
}  // namespace harness::platform
