// Reads the pretty report of the built suite through a pipe while the run goes on. One case is
// held back by the tool under test until the reader has seen every other case's line, so the
// test needs no timing: a report that is not written line by line never releases it.
#include <gtest/gtest.h>

#include "end_to_end_support.h"

namespace golden_live::end_to_end {
namespace {

constexpr std::string_view held_case = "golden_list_empty";  // the case that runs `kro live list`

bool is_case_line(const std::string& line) {
    return line.starts_with("test ") && line.find(" ... ") != std::string::npos;
}

TEST(PipedRun, CaseLinesReachTheReaderWhileAnotherCaseIsStillRunning) {
    ScratchDirectory scratch;
    std::filesystem::path release = scratch.path() / "release";
    Environment environment = stand_in_environment(scratch);
    environment.emplace_back("KRO_BINARY", GL_GATED_KRO);
    environment.emplace_back("GATED_KRO_TOOL", GL_KRO);
    environment.emplace_back("GATED_KRO_RELEASE", release.string());
    StreamedProgram run({suite_path(), "--test-threads", "4"}, environment, scratch.path() / "stderr");
    ASSERT_TRUE(run.started());

    const std::size_t other_cases = registry_names().size() - 1;
    std::vector<std::string> before_release;
    std::size_t case_lines = 0;
    while (case_lines < other_cases) {
        std::optional<std::string> line = run.next_line();
        if (!line) break;
        before_release.push_back(*line);
        if (is_case_line(*line)) ++case_lines;
    }
    write_file(release, "");
    ASSERT_EQ(case_lines, other_cases) << "the run ended before the held case was released";
    EXPECT_EQ(before_release.front(), "\n");
    EXPECT_EQ(before_release.at(1), "running 14 tests\n");
    for (const std::string& line : before_release) {
        EXPECT_FALSE(line.starts_with("test " + std::string(held_case) + " ")) << "the held case finished early";
        EXPECT_FALSE(line.starts_with("test result: ")) << "the summary came before the held case";
        if (is_case_line(line)) {
            EXPECT_TRUE(line.ends_with(" ... ok\n")) << line;
        }
    }

    std::vector<std::string> after_release;
    while (std::optional<std::string> line = run.next_line()) after_release.push_back(*line);
    EXPECT_EQ(run.finish(), 0) << read_file(scratch.path() / "stderr");
    ASSERT_EQ(after_release.size(), 4u);
    EXPECT_EQ(after_release[0], "test " + std::string(held_case) + " ... ok\n");
    EXPECT_EQ(after_release[1], "\n");
    EXPECT_EQ(normalised_suite_time(after_release[2]),
              "test result: ok. 14 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in T\n");
    EXPECT_EQ(after_release[3], "\n");
    EXPECT_TRUE(is_empty_directory(scratch.path() / "tmp"));
}

}  // namespace
}  // namespace golden_live::end_to_end
