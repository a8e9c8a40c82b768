// POSIX: paths below a case directory, read and resolved through links that stay in it, refused
// when a link leads out (relative or absolute, to a file or a directory), and special files and
// large files refused without being read. Both ways of resolving give the same answers.
#include "platform/beneath_path.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "harness/temp_directory.h"

namespace harness::platform {
namespace {

namespace fs = std::filesystem;
using Kind = BeneathErrc;

// A case directory `cases/` with links of every kind, beside a directory `outside/` it must not reach.
class BeneathTree : public ::testing::Test {
protected:
    // cases/ is the root and outside/ sits beside it. "big" holds 18 bytes, over the 10-byte limit
    // of the reads, and the FIFO is made directly in the root.
    void SetUp() override {
        ASSERT_FALSE(tree_.make_directories("cases/sub/deeper"));
        ASSERT_FALSE(tree_.make_directories("outside"));
        ASSERT_FALSE(tree_.write_file("outside/secret", "SECRET"));
        ASSERT_FALSE(tree_.write_file("cases/sub/file", "inside"));
        ASSERT_FALSE(tree_.write_file("cases/top", "top"));
        ASSERT_FALSE(tree_.write_file("cases/big", "more than ten bytes"));
        // mkfifo returns 0 on success. Mode 0600 gives read and write to the owner only.
        ASSERT_EQ(::mkfifo((root() / "fifo").c_str(), 0600), 0);
        const fs::path outside = tree_.path() / "outside";
        // Relative targets are read from the link's own directory. far_link climbs from sub/deeper
        // to cases and comes back down to sub/file, so it stays inside. back climbs three levels
        // and lands in outside/. sneaky starts inside through sub but then climbs two levels out.
        // loop points at itself, and dangling names nothing that exists.
        const std::pair<const char*, fs::path> links[] = {
            {"sub/in_link", "file"},
            {"sub/up_link", "../top"},
            {"sub/deeper/far_link", "../../sub/./file"},
            {"dir_link", "sub"},
            {"out_file", "../outside/secret"},
            {"abs_file", outside / "secret"},
            {"out_dir", "../outside"},
            {"abs_dir", outside},
            {"sub/deeper/back", "../../../outside/secret"},
            {"sneaky", "sub/../../outside/secret"},
            {"zero", "/dev/zero"},
            {"loop", "loop"},
            {"fifo_link", "fifo"},
            {"dangling", "nowhere"},
        };
        // create_symlink(target, link) stores the target text as given, so relative targets stay
        // relative to the link's directory.
        for (const auto& [name, target] : links) fs::create_symlink(target, root() / name);
    }

    // The root is the cases directory, one level below the temporary directory, so outside/ is a
    // sibling the reads must not reach.
    fs::path root() const { return tree_.path() / "cases"; }

    TempDirectory tree_ = TempDirectory::create("platform_test.").value();
};

struct ReadRow {
    std::string_view below;
    std::optional<std::string_view> bytes;  // none: refused with `kind`
    Kind kind = Kind::System;
};

// "zero" is Outside and not NotRegular, because its target leaves the root before its type
// matters. A self-referencing link and a path that goes through a regular file ("sub/file/below")
// are refused as System, while a dangling link is Missing. Links to directories work as path steps
// ("dir_link/file"), but are NotRegular as the file read.
constexpr ReadRow read_rows[] = {
    {"sub/file", "inside"},
    {"sub/in_link", "inside"},
    {"sub/up_link", "top"},
    {"sub/deeper/far_link", "inside"},
    {"dir_link/file", "inside"},
    {"dir_link/in_link", "inside"},
    {"out_file", std::nullopt, Kind::Outside},
    {"abs_file", std::nullopt, Kind::Outside},
    {"out_dir/secret", std::nullopt, Kind::Outside},
    {"abs_dir/secret", std::nullopt, Kind::Outside},
    {"sub/deeper/back", std::nullopt, Kind::Outside},
    {"sneaky", std::nullopt, Kind::Outside},
    {"zero", std::nullopt, Kind::Outside},
    {"loop", std::nullopt, Kind::System},
    {"fifo", std::nullopt, Kind::NotRegular},
    {"fifo_link", std::nullopt, Kind::NotRegular},
    {"sub", std::nullopt, Kind::NotRegular},
    {"dir_link", std::nullopt, Kind::NotRegular},
    {"big", std::nullopt, Kind::TooLarge},
    {"missing", std::nullopt, Kind::Missing},
    {"dangling", std::nullopt, Kind::Missing},
    {"missing/file", std::nullopt, Kind::Missing},
    {"sub/file/below", std::nullopt, Kind::System},
};

TEST_F(BeneathTree, ReadsOnlyRegularFilesThatStayBelowTheRoot) {
    // Every row runs under both resolution methods, and the trace tells which one ran.
    for (const BeneathResolution resolution : {BeneathResolution::Best, BeneathResolution::NameByName}) {
        for (const ReadRow& row : read_rows) {
            SCOPED_TRACE(std::string(row.below) + (resolution == BeneathResolution::Best ? " (best)" : " (walk)"));
            const auto read = read_beneath(root(), row.below, 10, resolution);
            if (row.bytes) {
                ASSERT_TRUE(read.has_value()) << read.error().message();
                EXPECT_EQ(read.value(), *row.bytes);
            } else {
                ASSERT_FALSE(read.has_value()) << read.value();
                EXPECT_EQ(read.error().code(), row.kind) << read.error().message();
            }
        }
    }
}

// A refusal names the link that leads out, as the path below the root.
TEST_F(BeneathTree, NamesTheLinkThatLeadsOutside) {
    // The message names the link where the path leaves the root, not the whole requested path:
    // "out_dir/secret" names "out_dir". Absolute targets add ", which is absolute".
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"out_dir/secret", "leads outside the case directory through the link \"out_dir\""},
        {"sub/deeper/back", "leads outside the case directory through the link \"sub/deeper/back\""},
        {"abs_file", "leads outside the case directory through the link \"abs_file\", which is absolute"},
    };
    for (const auto& [below, reason] : rows) {
        SCOPED_TRACE(below);
        const auto read = read_beneath(root(), below, 10);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().message(), reason);
    }
    // Refusals of special files name the file's type in the message.
    const auto fifo = read_beneath(root(), "fifo", 10);
    ASSERT_FALSE(fifo.has_value());
    EXPECT_EQ(fifo.error().message(), "is a FIFO, not a regular file");
}

// Resolving follows links to the final path under the root. dir_link/new becomes sub/new, which
// does not exist yet. A dangling link resolves to its target with exists false. fifo_link exists
// but is not regular, which the regular check below allows for.
TEST_F(BeneathTree, ResolvesToTheFileALinkLeadsTo) {
    struct Row {
        std::string_view below;
        fs::path path;  // below the root
        bool exists;
    };
    const Row rows[] = {
        {"sub/in_link", "sub/file", true}, {"dir_link/file", "sub/file", true}, {"dir_link/new", "sub/new", false},
        {"sub/up_link", "top", true},      {"dangling", "nowhere", false},      {"fifo_link", "fifo", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.below);
        const auto target = resolve_beneath(root(), row.below);
        ASSERT_TRUE(target.has_value()) << target.error().message();
        EXPECT_EQ(target.value().path, root() / row.path);
        EXPECT_EQ(target.value().exists, row.exists);
        EXPECT_EQ(target.value().regular, row.exists && row.below != "fifo_link");
    }
    // A link out is refused even when the last name does not exist, as with abs_dir/new.
    for (const std::string_view below : {"out_file", "abs_dir/new", "out_dir/secret", "zero", "sneaky"}) {
        SCOPED_TRACE(below);
        const auto target = resolve_beneath(root(), below);
        ASSERT_FALSE(target.has_value());
        EXPECT_EQ(target.error().code(), Kind::Outside);
    }
    // When a directory on the way is missing, the refusal is Missing and not a fresh path.
    const auto missing = resolve_beneath(root(), "no_directory/new");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code(), Kind::Missing);
}

// The regular-file reader of the transcripts themselves follows links anywhere but opens no FIFO.
TEST_F(BeneathTree, ReadsARegularFileWithoutOpeningAFifo) {
    // With a whole path and no root, a link that leaves the case directory is followed: out_file
    // reads the secret file outside. The limit is 100 bytes here.
    const auto through_link = read_regular_file(root() / "out_file", 100);
    ASSERT_TRUE(through_link.has_value());
    EXPECT_EQ(through_link.value(), "SECRET");
    for (const char* name : {"fifo", "fifo_link", "sub"}) {
        SCOPED_TRACE(name);
        const auto read = read_regular_file(root() / name, 100);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().code(), Kind::NotRegular);
    }
}

}  // namespace
}  // namespace harness::platform
