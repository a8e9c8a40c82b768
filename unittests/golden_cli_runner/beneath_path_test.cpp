// Paths below a case directory without links, on every system: what is read, what is refused and
// where a path resolves to. The links and special files are in beneath_path_test_posix.cpp.
#include "platform/beneath_path.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "harness/temp_directory.h"

namespace golden_cli {
namespace {

using Kind = harness::platform::BeneathProblem::Kind;

// One path below the tree and what reading it with a 10-byte limit should give: its bytes, or,
// when `bytes` is empty, a refusal of `kind`; `kind` is not checked for rows that read.
struct PlainRow {
    std::string_view below;
    std::optional<std::string_view> bytes;  // none: refused with `kind`
    Kind kind = Kind::System;
};

// The limit takes files of exactly 10 bytes (`ten`) and refuses 11 (`eleven`) as TooLarge. An
// empty file reads as an empty string and a directory as NotRegular. A missing parent gives
// Missing just as a missing file does.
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

TEST(BeneathPath, ReadsRegularFilesUpToTheLimit) {
    const harness::TempDirectory tree = harness::TempDirectory::create("golden_cli_test.").value();
    // The TempDirectory calls return an error that is empty on success, hence ASSERT_FALSE.
    ASSERT_FALSE(tree.make_directories("sub/deeper"));
    ASSERT_FALSE(tree.write_file("file", "inside"));
    ASSERT_FALSE(tree.write_file("sub/deeper/file", "deep"));
    ASSERT_FALSE(tree.write_file("empty", ""));
    ASSERT_FALSE(tree.write_file("ten", "0123456789"));
    ASSERT_FALSE(tree.write_file("eleven", "0123456789a"));
    for (const PlainRow& row : plain_rows) {
        SCOPED_TRACE(row.below);
        // read_beneath gives either the file's bytes or a BeneathProblem, whose reason is printed
        // when an assertion fails.
        const auto read = harness::platform::read_beneath(tree.path(), row.below, 10);
        if (row.bytes) {
            ASSERT_TRUE(std::holds_alternative<std::string>(read))
                << std::get<harness::platform::BeneathProblem>(read).reason;
            EXPECT_EQ(std::get<std::string>(read), *row.bytes);
        } else {
            ASSERT_TRUE(std::holds_alternative<harness::platform::BeneathProblem>(read)) << std::get<std::string>(read);
            EXPECT_EQ(std::get<harness::platform::BeneathProblem>(read).kind, row.kind)
                << std::get<harness::platform::BeneathProblem>(read).reason;
        }
    }
    // read_regular_file takes one whole path instead of a root and a path below it, with the same
    // limit and the same NotRegular refusal for a directory.
    const auto transcript = harness::platform::read_regular_file(tree.path() / "sub" / "deeper" / "file", 10);
    ASSERT_TRUE(std::holds_alternative<std::string>(transcript));
    EXPECT_EQ(std::get<std::string>(transcript), "deep");
    const auto directory = harness::platform::read_regular_file(tree.path() / "sub", 10);
    ASSERT_TRUE(std::holds_alternative<harness::platform::BeneathProblem>(directory));
    EXPECT_EQ(std::get<harness::platform::BeneathProblem>(directory).kind, Kind::NotRegular);
}

// resolve_beneath names a target below the root without needing it to exist. Only the last name
// may be absent, so `sub/new` resolves with exists false, while an absent directory on the way
// (`none/new`) is a Missing problem.
TEST(BeneathPath, ResolvesAPathOfPlainNames) {
    const harness::TempDirectory tree = harness::TempDirectory::create("golden_cli_test.").value();
    ASSERT_FALSE(tree.make_directories("sub"));
    ASSERT_FALSE(tree.write_file("sub/file", "x"));
    const auto existing = harness::platform::resolve_beneath(tree.path(), "sub/file");
    ASSERT_TRUE(std::holds_alternative<harness::platform::BeneathTarget>(existing));
    EXPECT_EQ(std::get<harness::platform::BeneathTarget>(existing).path, tree.path() / "sub" / "file");
    EXPECT_TRUE(std::get<harness::platform::BeneathTarget>(existing).exists);
    EXPECT_TRUE(std::get<harness::platform::BeneathTarget>(existing).regular);
    const auto fresh = harness::platform::resolve_beneath(tree.path(), "sub/new");
    ASSERT_TRUE(std::holds_alternative<harness::platform::BeneathTarget>(fresh));
    EXPECT_EQ(std::get<harness::platform::BeneathTarget>(fresh).path, tree.path() / "sub" / "new");
    EXPECT_FALSE(std::get<harness::platform::BeneathTarget>(fresh).exists);
    const auto directory = harness::platform::resolve_beneath(tree.path(), "sub");
    ASSERT_TRUE(std::holds_alternative<harness::platform::BeneathTarget>(directory));
    // A directory resolves but is not regular.
    EXPECT_FALSE(std::get<harness::platform::BeneathTarget>(directory).regular);
    const auto missing = harness::platform::resolve_beneath(tree.path(), "none/new");
    ASSERT_TRUE(std::holds_alternative<harness::platform::BeneathProblem>(missing));
    EXPECT_EQ(std::get<harness::platform::BeneathProblem>(missing).kind, Kind::Missing);
}

}  // namespace
}  // namespace golden_cli
