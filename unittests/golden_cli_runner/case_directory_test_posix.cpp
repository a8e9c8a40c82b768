// POSIX: entries named like transcripts that cannot be read as regular files (links that lead
// nowhere or to a FIFO, FIFOs, names that are not UTF-8) are found as cases that fail, each
// saying why, and no FIFO is opened.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "golden_cli/case_directory.h"
#include "harness/setting_value.h"
#include "harness/temp_directory.h"

namespace golden_cli {
namespace {

namespace fs = std::filesystem;

struct EntryRow {
    const char* name;  // the entry below the case directory
    const char* case_name;
    const char* reason;  // after the quoted path; empty for a case that reads
};

constexpr EntryRow entry_rows[] = {
    {"dangling.transcript", "dangling", "is a dangling link"},
    {"fifo.transcript", "fifo", "is a FIFO, not a regular file"},
    {"fifo_link.transcript", "fifo_link", "is a link to a FIFO, not a regular file"},
    {"directory_link.transcript", "directory_link", "is a link to a directory, not a regular file"},
    {"sub/bad\xff"
     "name.transcript",
     "sub/bad\\xffname", "has a name that is not UTF-8 text"},
    {"plain_link.transcript", "plain_link", ""},
    {"plain.transcript", "plain", ""},
};

TEST(FindTranscripts, FindsEntriesThatAreNoRegularFilesAsFailingCases) {
    const harness::TempDirectory tree = harness::TempDirectory::create("golden_cli_test.").value();
    const fs::path cases = tree.path() / "cases";
    ASSERT_FALSE(tree.make_directories("cases/sub"));
    ASSERT_FALSE(tree.make_directories("elsewhere"));
    ASSERT_FALSE(tree.write_file("cases/plain.transcript", "$ true\n"));
    ASSERT_FALSE(
        tree.write_file("cases/sub/bad\xff"
                        "name.transcript",
                        "$ true\n"));
    ASSERT_EQ(::mkfifo((cases / "fifo.transcript").c_str(), 0600), 0);
    fs::create_symlink("missing.transcript", cases / "dangling.transcript");
    fs::create_symlink("fifo.transcript", cases / "fifo_link.transcript");
    fs::create_symlink(tree.path() / "elsewhere", cases / "directory_link.transcript");
    fs::create_symlink("plain.transcript", cases / "plain_link.transcript");

    const std::vector<fs::path> directories{cases};
    auto result = find_transcripts(directories);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    const auto& files = result.value();
    ASSERT_EQ(files.size(), std::size(entry_rows));
    for (const EntryRow& row : entry_rows) {
        SCOPED_TRACE(row.case_name);
        const auto file =
            std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.name == row.case_name; });
        ASSERT_NE(file, files.end());
        EXPECT_EQ(file->file, cases / row.name);
        const std::string reason = row.reason;
        EXPECT_EQ(file->problem,
                  reason.empty() ? "" : "the transcript " + harness::quoted_path(cases / row.name) + " " + reason);
    }
}

}  // namespace
}  // namespace golden_cli
