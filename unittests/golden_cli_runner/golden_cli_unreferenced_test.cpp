// The built golden_cli with --unreferenced: after a run of every case it lists the files beside
// the transcripts that no case read (an `@` file of a removed transcript, the `.in`/`.out` files of
// a removed case, a stale pending file) and ends with status 101; =delete removes exactly those,
// never through a link; a run that left cases out does not judge.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_case_fixture.h"
#include "harness/file_io.h"
#include "harness/text.h"

namespace {

namespace fs = std::filesystem;

using golden_cli_test::CliRun;
using golden_cli_test::contains;

// The files below `directory`, '/'-separated and sorted, links included.
std::vector<std::string> tree(const fs::path& directory) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (!entry.is_directory() || entry.is_symlink()) {
            files.push_back(entry.path().lexically_relative(directory).generic_string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The lines of `text` that start with `prefix`.
std::vector<std::string> lines_starting(std::string_view text, std::string_view prefix) {
    std::vector<std::string> found;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        if (text.substr(0, end).starts_with(prefix)) found.emplace_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return found;
}

class GoldenCliUnreferenced : public golden_cli_test::CliCase {
protected:
    GoldenCliUnreferenced() : CliCase("golden_cli_test.") {}

    void SetUp() override {
        CliCase::SetUp();
        // A case that reads an input file, an expected file, its `.in` and `.out` directories and
        // its configuration, and a file its command names below %{cases}: none of them is unreferenced.
        write("a.transcript",
              "$ cat\n<@ in.txt\n>@ expected/out.txt\n$ cat seed.txt\n> seed\n$ echo made > made.txt\n"
              "$ cat %{cases}/data/named.txt\n> named\n");
        write("data/named.txt", "named\n");
        write("in.txt", "hello\n");
        write("expected/out.txt", "hello\n");
        write("a.in/seed.txt", "seed\n");
        write("a.out/made.txt", "made\n");
        write("golden_cli.toml", "shell = [\"sh\", \"-c\"]\n");
        // What a removed transcript left behind, and a stale pending file of a live one.
        write("gone.txt", "old\n");
        write("removed.in/x", "x\n");
        write("removed.out/y", "y\n");
        write("a.transcript.new", "$ cat\n");
    }

    // golden_cli --cases <cases> `arguments`, with `settings` and none of the caller's GOLDEN_CLI_ settings.
    CliRun run(std::vector<std::string> arguments,
               std::vector<std::pair<std::string, std::string>> settings = {}) const {
        std::vector<std::string> words = {"golden_cli", "--cases", cases().string()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        settings.emplace_back("TMPDIR", (scratch_.path() / "tmp").string());
        return run_program(GL_GOLDEN_CLI, std::move(words), std::move(settings),
                           {"GOLDEN_CLI_SKIP", "GOLDEN_CLI_UNREFERENCED", "TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX",
                            "GOLDEN_CLI_TOTAL_SHARDS", "GOLDEN_CLI_SHARD_INDEX", "GOLDEN_CLI_PENDING_DIR"});
    }

    std::string shown(const std::string& relative) const { return (cases() / relative).string(); }
    std::vector<std::string> unreferenced_lines() const {
        return {"unreferenced " + shown("a.transcript.new"), "unreferenced " + shown("gone.txt"),
                "unreferenced " + shown("removed.in/x"), "unreferenced " + shown("removed.out/y")};
    }
};

TEST_F(GoldenCliUnreferenced, ListsWhatNoCaseReadAndFailsWithoutTouchingIt) {
    const std::vector<std::string> before = tree(cases());
    for (const auto& [arguments, settings] :
         {std::pair{std::vector<std::string>{"--unreferenced"}, std::vector<std::pair<std::string, std::string>>{}},
          std::pair{std::vector<std::string>{},
                    std::vector<std::pair<std::string, std::string>>{{"GOLDEN_CLI_UNREFERENCED", "list"}}}}) {
        SCOPED_TRACE(arguments.empty() ? "the setting" : "the option");
        const CliRun listed = run(arguments, settings);
        EXPECT_EQ(listed.status, harness::ExitStatus::exited(101)) << listed.err;
        EXPECT_EQ(lines_starting(listed.err, "unreferenced "), unreferenced_lines()) << listed.err;
        EXPECT_EQ(tree(cases()), before);
    }
    // Without the option the same run passes and says nothing of them.
    const CliRun plain = run({});
    EXPECT_EQ(plain.status, harness::ExitStatus::exited(0)) << plain.err;
    EXPECT_FALSE(contains(plain.err, "unreferenced")) << plain.err;
}

TEST_F(GoldenCliUnreferenced, DeleteRemovesExactlyTheUnreferencedFilesAndNoLinkTarget) {
    // A link to a file outside the case directory: listed, never removed nor followed.
    ASSERT_FALSE(scratch_.write_file("outside.txt", "keep\n"));
    fs::create_symlink(scratch_.path() / "outside.txt", cases() / "link.txt");
    const CliRun deleted = run({"--unreferenced=delete"});
    EXPECT_EQ(deleted.status, harness::ExitStatus::exited(101)) << deleted.err;
    EXPECT_EQ(lines_starting(deleted.err, "removed "),
              (std::vector<std::string>{"removed " + shown("a.transcript.new"), "removed " + shown("gone.txt"),
                                        "removed " + shown("removed.in/x"), "removed " + shown("removed.out/y")}))
        << deleted.err;
    EXPECT_TRUE(contains(deleted.err, "unreferenced " + shown("link.txt") + " (not removed: it is not a regular file)"))
        << deleted.err;
    EXPECT_EQ(tree(cases()),
              (std::vector<std::string>{"a.in/seed.txt", "a.out/made.txt", "a.transcript", "data/named.txt",
                                        "expected/out.txt", "golden_cli.toml", "in.txt", "link.txt"}));
    auto outside = harness::read_file(scratch_.path() / "outside.txt");
    ASSERT_TRUE(outside.has_value());
    EXPECT_EQ(std::string(harness::as_chars(*outside)), "keep\n");

    fs::remove(cases() / "link.txt");
    const CliRun again = run({"--unreferenced"});
    EXPECT_EQ(again.status, harness::ExitStatus::exited(0)) << again.err;
    EXPECT_FALSE(contains(again.err, "unreferenced")) << again.err;
}

struct PartialRow {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> settings;
};

TEST_F(GoldenCliUnreferenced, ARunThatLeavesCasesOutDoesNotJudge) {
    write("b.transcript", "$ echo b\n> b\n");
    write("skipped.transcript", "%ignore not today\n$ echo c\n> c\n");
    const std::vector<std::string> before = tree(cases());
    const PartialRow rows[] = {
        {"a filter", {"a"}, {}},
        {"--exact", {"--include-ignored", "--exact", "a"}, {}},
        {"--skip", {"--include-ignored", "--skip", "b"}, {}},
        {"a shard", {"--include-ignored"}, {{"GOLDEN_CLI_TOTAL_SHARDS", "2"}, {"GOLDEN_CLI_SHARD_INDEX", "0"}}},
        {"an ignored case", {}, {}},
        {"--ignored", {"--ignored"}, {}},
    };
    for (const PartialRow& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> arguments = {"--unreferenced=delete"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        const CliRun partial = run(arguments, row.settings);
        EXPECT_EQ(partial.status, harness::ExitStatus::exited(0)) << partial.err;
        EXPECT_EQ(lines_starting(partial.err, "note: unreferenced files are not judged"),
                  std::vector<std::string>{"note: unreferenced files are not judged: this run did not run every "
                                           "case (a filter, --skip, a shard or an ignored case left some out)"})
            << partial.err;
        EXPECT_EQ(tree(cases()), before);
    }
    // Every case, the ignored one included, judges.
    const CliRun full = run({"--unreferenced", "--include-ignored"});
    EXPECT_EQ(full.status, harness::ExitStatus::exited(101)) << full.err;
    EXPECT_EQ(lines_starting(full.err, "unreferenced "), unreferenced_lines()) << full.err;
}

// A failed case may have stopped before it read its files: delete lists them and removes none.
TEST_F(GoldenCliUnreferenced, DeleteRemovesNothingAfterAFailedCase) {
    write("b.transcript", "$ echo b\n> not b\n");
    const std::vector<std::string> before = tree(cases());
    const CliRun failed = run({"--unreferenced=delete"});
    EXPECT_EQ(failed.status, harness::ExitStatus::exited(101)) << failed.err;
    EXPECT_TRUE(contains(failed.err, "note: no unreferenced file is removed after a run in which a case failed\n"))
        << failed.err;
    EXPECT_EQ(lines_starting(failed.err, "unreferenced "), unreferenced_lines()) << failed.err;
    EXPECT_EQ(tree(cases()), before);
}

TEST_F(GoldenCliUnreferenced, AnUnknownModeStopsTheRun) {
    const CliRun option = run({"--unreferenced=all"});
    EXPECT_EQ(option.status, harness::ExitStatus::exited(101));
    EXPECT_TRUE(contains(option.err, "error: --unreferenced takes list or delete, not \"all\"")) << option.err;
    const CliRun setting = run({}, {{"GOLDEN_CLI_UNREFERENCED", "1"}});
    EXPECT_EQ(setting.status, harness::ExitStatus::exited(101));
    EXPECT_TRUE(contains(setting.err, "GOLDEN_CLI_UNREFERENCED")) << setting.err;
    EXPECT_TRUE(fs::exists(cases() / "gone.txt"));
}

}  // namespace
