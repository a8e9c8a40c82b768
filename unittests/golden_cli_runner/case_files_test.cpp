// The files of a case's home: trees copied in, the files of `<name>.out/` listed and read as
// streams, and the home's files read without following links.
#include "golden_cli/case_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "harness/file_io.h"
#include "harness/temp_directory.h"
#include "harness/text.h"

namespace golden_cli {
namespace {

namespace fs = std::filesystem;

// File bytes and the kinds of the pieces expected_file_pieces should cut them into.
struct PiecesRow {
    std::string_view bytes;
    std::vector<ExpectedKind> kinds;
};

// The rows show how a `<name>.out/` file is read. A plain line ending in `\n` is a Line, `>* `
// starts a Pattern and `>...` is AnyLines. Text with a carriage return, control bytes or no final
// line end is Bytes. `>*x` without the space is a plain Line, and empty text gives no pieces.
TEST(CaseFiles, AnExpectedFileReadsAsAStreamAndBack) {
    const PiecesRow rows[] = {
        {"", {}},
        {"plain\n\n", {ExpectedKind::Line, ExpectedKind::Line}},
        {">* took * ms\n>...\nend", {ExpectedKind::Pattern, ExpectedKind::AnyLines, ExpectedKind::Bytes}},
        {"a\r\n\x01\x02\n>*x\n", {ExpectedKind::Bytes, ExpectedKind::Bytes, ExpectedKind::Line}},
        {">...", {ExpectedKind::AnyLines}},
    };
    for (const PiecesRow& row : rows) {
        SCOPED_TRACE(row.bytes);
        const std::vector<ExpectedPiece> pieces = expected_file_pieces(row.bytes);
        std::vector<ExpectedKind> kinds;
        for (const ExpectedPiece& piece : pieces) kinds.push_back(piece.kind);
        EXPECT_EQ(kinds, row.kinds);
        // `>...` without its line end reads back with one: it stands for the same lines.
        const std::string back = expected_file_bytes(pieces);
        EXPECT_EQ(back, row.bytes == ">..." ? std::string(">...\n") : std::string(row.bytes));
    }
    // The `>* ` prefix is dropped and the pattern's text is kept as written, backslash included.
    EXPECT_EQ(expected_file_pieces(">* a\\*b*\n").front().text, "a\\*b*");
}

class CaseFilesTree : public ::testing::Test {
protected:
    harness::TempDirectory scratch_ = harness::TempDirectory::create("case_files_test.").value();
};

TEST_F(CaseFilesTree, CopiesATreeOverWhatIsThere) {
    ASSERT_FALSE(scratch_.make_directories("from/a/b"));
    ASSERT_FALSE(scratch_.make_directories("into"));
    ASSERT_FALSE(scratch_.write_file("from/top.txt", "new"));
    ASSERT_FALSE(scratch_.write_file("from/a/b/deep.txt", "deep"));
    ASSERT_FALSE(scratch_.write_file("into/top.txt", "old"));
    ASSERT_FALSE(scratch_.write_file("into/kept.txt", "kept"));
    // copy_tree returns an empty error on success; it overwrites `top.txt`, leaves `kept.txt`
    // alone and makes `a/b` inside the target.
    EXPECT_FALSE(copy_tree(scratch_.path() / "from", scratch_.path() / "into"));
    // home_file reads up to its limit: 3 bytes pass with a limit of 3, while a limit of 2 gives
    // `is larger than 2 bytes`.
    const HomeFile top = home_file(scratch_.path() / "into", "top.txt", 3);
    EXPECT_EQ(top.bytes, "new");
    EXPECT_EQ(home_file(scratch_.path() / "into", "a/b/deep.txt", 100).bytes, "deep");
    EXPECT_EQ(home_file(scratch_.path() / "into", "kept.txt", 100).bytes, "kept");
    EXPECT_EQ(home_file(scratch_.path() / "into", "a/none.txt", 100).problem, "is missing");
    EXPECT_EQ(home_file(scratch_.path() / "into", "a", 100).problem, "is not a regular file");
    EXPECT_EQ(home_file(scratch_.path() / "into", "top.txt", 2).problem, "is larger than 2 bytes");
    // A missing source is an error.
    EXPECT_TRUE(copy_tree(scratch_.path() / "no-such", scratch_.path() / "into"));
}

// A home that an interrupt's clean-up removed while its files were being copied stays removed:
// the copy fails instead of making the home again with the directories it copies.
TEST_F(CaseFilesTree, NeverMakesAgainTheDirectoryItCopiesInto) {
    ASSERT_FALSE(scratch_.make_directories("from/a/b"));
    ASSERT_FALSE(scratch_.write_file("from/a/b/deep.txt", "deep"));
    EXPECT_TRUE(copy_tree(scratch_.path() / "from", scratch_.path() / "removed"));
    // The target does not exist before the copy, and the failed copy leaves it absent.
    EXPECT_FALSE(fs::exists(scratch_.path() / "removed"));
}

TEST_F(CaseFilesTree, ListsTheRegularFilesOfAnOutputDirectory) {
    // Both directories sit beside the transcript, with its `.transcript` replaced by `.out` or
    // `.in`.
    EXPECT_EQ(output_directory("cases/kro/help.transcript"), fs::path("cases/kro/help.out"));
    EXPECT_EQ(input_directory("cases/kro/help.transcript"), fs::path("cases/kro/help.in"));
    ASSERT_FALSE(scratch_.make_directories("help.out/sub"));
    ASSERT_FALSE(scratch_.write_file("help.out/z.txt", ""));
    ASSERT_FALSE(scratch_.write_file("help.out/sub/a.txt", ""));
    auto listed = expected_files(scratch_.path() / "help.out");
    ASSERT_TRUE(listed.has_value());
    // Listed names are relative to the output directory, '/'-separated and sorted, with
    // directories themselves left out.
    EXPECT_EQ(listed.value(), (std::vector<std::string>{"sub/a.txt", "z.txt"}));
    auto none = expected_files(scratch_.path() / "other.out");
    ASSERT_TRUE(none.has_value());
    // An output directory that is not there lists no files rather than failing.
    EXPECT_TRUE(none.value().empty());
}

}  // namespace
}  // namespace golden_cli
