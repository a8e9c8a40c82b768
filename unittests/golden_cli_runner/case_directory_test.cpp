/*
 * Tests find_transcripts, which walks one or more case directories and returns a TranscriptFile
 * for each `.transcript` entry: its name, its path, and a problem text when it cannot be read as a
 * transcript. The helpers below build a temporary tree for each test and unwrap the result. They
 * turn an unexpected error, or an unexpected success, into a test failure while letting the test
 * go on.
 */
#include "golden_cli/case_directory.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/setting_value.h"
#include "harness/temp_directory.h"

namespace golden_cli {
namespace {

namespace fs = std::filesystem;

// A directory tree of files made for one test, removed afterwards.
class CaseTree {
public:
    CaseTree() : root_(harness::TempDirectory::create("golden_cli_test.").value()) {}
    fs::path path(const std::string& relative) const { return root_.path() / relative; }
    // Every file holds `$ true\n` and gets its parent directories first; a failing step is a
    // non-fatal failure, so the remaining files are still made.
    void file(const std::string& relative) const {
        EXPECT_FALSE(root_.make_directories(fs::path(relative).parent_path()));
        EXPECT_FALSE(root_.write_file(relative, "$ true\n"));
    }
    void directory(const std::string& relative) const { EXPECT_FALSE(root_.make_directories(relative)); }

private:
    harness::TempDirectory root_;
};

// On an error the test is marked failed and an empty list comes back, so the checks that follow
// still run.
std::vector<TranscriptFile> found(std::vector<fs::path> directories) {
    auto result = find_transcripts(directories);
    if (!result) {
        ADD_FAILURE() << result.error().message();
        return {};
    }
    return std::move(result).value();
}

std::string error_of(std::vector<fs::path> directories) {
    auto result = find_transcripts(directories);
    if (!result) return result.error().message();
    ADD_FAILURE() << "the transcripts were found, with no error";
    return {};
}

std::vector<std::string> names_of(const std::vector<TranscriptFile>& files) {
    std::vector<std::string> names;
    for (const TranscriptFile& file : files) names.push_back(file.name);
    return names;
}

// Every transcript at any depth, named by its path below the directory without the extension,
// sorted by name; files of other names are not cases, and a directory named like a transcript is
// one that fails, saying why.
TEST(FindTranscripts, NamesEveryTranscriptBelowTheDirectoryInNameOrder) {
    const CaseTree tree;
    for (const char* file :
         {"zeta.transcript", "kro/help.transcript", "kro/live/list.transcript", "alpha.transcript", "notes.txt",
          "kro/help.transcript.orig", "kro/help.transcript~", "kro/README", "a.b.transcript"}) {
        tree.file(file);
    }
    tree.directory("looks_like.transcript");
    // `path("")` is the tree's root itself.
    const auto files = found({tree.path("")});
    // Only the last `.transcript` is cut, so `a.b.transcript` is `a.b`, which sorts before `alpha`
    // because '.' precedes 'l'. `.orig`, `~`, README and `notes.txt` are skipped, and the
    // directory `looks_like.transcript` is listed.
    EXPECT_EQ(names_of(files),
              (std::vector<std::string>{"a.b", "alpha", "kro/help", "kro/live/list", "looks_like", "zeta"}));
    for (const TranscriptFile& file : files) {
        SCOPED_TRACE(file.name);
        // Only the directory carries a problem; every real file reads.
        EXPECT_EQ(file.problem.empty(), file.name != "looks_like") << file.problem;
    }
    const auto help = std::find_if(files.begin(), files.end(), [](const auto& f) { return f.name == "kro/help"; });
    ASSERT_NE(help, files.end());
    EXPECT_EQ(help->file, tree.path("") / "kro" / "help.transcript");
    const auto directory =
        std::find_if(files.begin(), files.end(), [](const auto& f) { return f.name == "looks_like"; });
    ASSERT_NE(directory, files.end());
    EXPECT_EQ(directory->problem, "the transcript " + harness::quoted_path(tree.path("looks_like.transcript")) +
                                      " is a directory, not a regular file");
}

// The files of several directories make one run, in name order across them.
TEST(FindTranscripts, JoinsSeveralDirectoriesInNameOrder) {
    const CaseTree tree;
    tree.file("one/b.transcript");
    tree.file("two/a.transcript");
    tree.file("two/c/d.transcript");
    const auto files = found({tree.path("one"), tree.path("two")});
    // Names sort across both directories, so `a` from `two` comes before `b` from `one`, and
    // files[1] still keeps `one` as its directory.
    EXPECT_EQ(names_of(files), (std::vector<std::string>{"a", "b", "c/d"}));
    EXPECT_EQ(files[1].file, tree.path("one") / "b.transcript");
}

// Two directories that give the same name: the error names both files.
TEST(FindTranscripts, RefusesTwoFilesOfOneNameNamingBoth) {
    const CaseTree tree;
    tree.file("one/kro/help.transcript");
    tree.file("two/kro/help.transcript");
    const std::string message = error_of({tree.path("one"), tree.path("two")});
    // The clashing name is quoted in the message, and so is each file's full path.
    EXPECT_NE(message.find("\"kro/help\""), std::string::npos) << message;
    for (const char* directory : {"one", "two"}) {
        const fs::path file = tree.path(directory) / "kro" / "help.transcript";
        EXPECT_NE(message.find(harness::quoted_path(file)), std::string::npos) << message;
    }
}

TEST(FindTranscripts, RefusesADirectoryThatIsNone) {
    const CaseTree tree;
    tree.file("plain.transcript");
    // A path that is missing and one that is a regular file are both refused as not a directory,
    // and the message names the path.
    for (const char* missing : {"no_such_directory", "plain.transcript"}) {
        SCOPED_TRACE(missing);
        const std::string message = error_of({tree.path(missing)});
        EXPECT_NE(message.find(missing), std::string::npos) << message;
        EXPECT_NE(message.find("is not a directory"), std::string::npos) << message;
    }
}

TEST(FindTranscripts, AnEmptyDirectoryHasNoCases) {
    const CaseTree tree;
    tree.directory("empty");
    // An empty directory is no error: it gives an empty list.
    EXPECT_TRUE(found({tree.path("empty")}).empty());
}

}  // namespace
}  // namespace golden_cli
