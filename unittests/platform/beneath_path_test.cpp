// Paths below a case directory without links, on every system: what is read, what is refused and
// where a path resolves to. The links and special files are in beneath_path_test_posix.cpp.
#include "platform/beneath_path.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "harness/temp_directory.h"

namespace harness::platform {
namespace {

using Kind = BeneathErrc;

// A row expects either the exact bytes or, when bytes is empty, a refusal of kind `kind`. The
// System default only matters for refusals that do not set a kind.
struct PlainRow {
    std::string_view below;
    std::optional<std::string_view> bytes;  // none: refused with `kind`
    Kind kind = Kind::System;
};

// The reads in this table use a 10-byte limit. "ten" holds exactly 10 bytes and is read, while
// "eleven" holds 11 and is TooLarge. A directory is NotRegular. A missing name is Missing, whether
// it is the last name or a directory on the way.
constexpr PlainRow plain_rows[] = {
    {"file", "inside"},
    {"sub/deeper/file", "deep"},
    {"empty", ""},
    {"ten", "0123456789"},
    {"eleven", std::nullopt, Kind::TooLarge},
    {"sub", std::nullopt, Kind::NotRegular},
    {"missing", std::nullopt, Kind::Missing},
    {"missing/file", std::nullopt, Kind::Missing},
};

// The tree helpers return a value that tests false on success, which is why each setup step is
// asserted false.
TEST(BeneathPath, ReadsRegularFilesUpToTheLimit) {
    const TempDirectory tree = TempDirectory::create("platform_test.").value();
    ASSERT_FALSE(tree.make_directories("sub/deeper"));
    ASSERT_FALSE(tree.write_file("file", "inside"));
    ASSERT_FALSE(tree.write_file("sub/deeper/file", "deep"));
    ASSERT_FALSE(tree.write_file("empty", ""));
    ASSERT_FALSE(tree.write_file("ten", "0123456789"));
    ASSERT_FALSE(tree.write_file("eleven", "0123456789a"));
    for (const PlainRow& row : plain_rows) {
        SCOPED_TRACE(row.below);
        const auto read = read_beneath(tree.path(), row.below, 10);
        if (row.bytes) {
            ASSERT_TRUE(read.has_value()) << read.error().message();
            EXPECT_EQ(read.value(), *row.bytes);
        } else {
            ASSERT_FALSE(read.has_value()) << read.value();
            EXPECT_EQ(read.error().code(), row.kind) << read.error().message();
        }
    }
    // read_regular_file takes a whole path instead of a root plus a path below it. It keeps the
    // same size limit and the same NotRegular refusal for a directory.
    const auto transcript = read_regular_file(tree.path() / "sub" / "deeper" / "file", 10);
    ASSERT_TRUE(transcript.has_value());
    EXPECT_EQ(transcript.value(), "deep");
    const auto directory = read_regular_file(tree.path() / "sub", 10);
    ASSERT_FALSE(directory.has_value());
    EXPECT_EQ(directory.error().code(), Kind::NotRegular);
}

// resolve_beneath reports the full path and whether it exists and is regular. A new last name
// resolves with exists false, but a missing parent directory is refused as Missing.
TEST(BeneathPath, ResolvesAPathOfPlainNames) {
    const TempDirectory tree = TempDirectory::create("platform_test.").value();
    ASSERT_FALSE(tree.make_directories("sub"));
    ASSERT_FALSE(tree.write_file("sub/file", "x"));
    const auto existing = resolve_beneath(tree.path(), "sub/file");
    ASSERT_TRUE(existing.has_value());
    EXPECT_EQ(existing.value().path, tree.path() / "sub" / "file");
    EXPECT_TRUE(existing.value().exists);
    EXPECT_TRUE(existing.value().regular);
    const auto fresh = resolve_beneath(tree.path(), "sub/new");
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh.value().path, tree.path() / "sub" / "new");
    EXPECT_FALSE(fresh.value().exists);
    const auto directory = resolve_beneath(tree.path(), "sub");
    ASSERT_TRUE(directory.has_value());
    EXPECT_FALSE(directory.value().regular);
    const auto missing = resolve_beneath(tree.path(), "none/new");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code(), Kind::Missing);
}

}  // namespace
}  // namespace harness::platform
