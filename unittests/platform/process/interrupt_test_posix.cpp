// POSIX: a suite built on the library's public headers alone, sent SIGTERM while its case runs a
// program that started a helper, both ignoring SIGTERM: the harness's own interrupt clean-up ends
// both, removes the directory that the case registered, and the suite ends by SIGTERM.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "unittests/suite/process_probe.h"
#include "unittests/suite/spawn_suite_posix.h"
#include "unittests/suite/suite_test_support.h"

namespace harness {
namespace {

namespace fs = std::filesystem;
using golden_live::testing::entries;
using golden_live::testing::eventually;
using golden_live::testing::process_ends_within;
using golden_live::testing::ScratchDir;

TEST(ToolkitInterrupt, EndsTheProgramsOfAnySuiteRemovesItsDirectoriesAndEndsBySignal) {
    ScratchDir scratch;
    const fs::path temp = scratch.path() / "tmp";
    const fs::path ids = scratch.path() / "ids";
    fs::create_directories(temp);
    fs::create_directories(ids);
    const pid_t suite = golden_live::testing::spawn_suite(
        GL_TOOLKIT_SUITE, {},
        {"TOOLKIT_SUITE_PROGRAM=" GL_FAULT_KRO, "FAULT_KRO_MODE=sleep", "FAULT_KRO_GRANDCHILD=1",
         "FAULT_KRO_IGNORE_INTERRUPT=1", "FAULT_KRO_PID_DIR=" + ids.string(), "TMPDIR=" + temp.string()});
    ASSERT_GT(suite, 0);
    // The program and its helper are asleep, and the case's directory exists.
    EXPECT_TRUE(eventually([&] { return entries(ids) >= 2; }));
    EXPECT_EQ(entries(temp), 1u);

    ::kill(suite, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(suite, &status, 0), suite);
    EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
    }
    EXPECT_EQ(entries(temp), 0u);
    std::size_t sleepers = 0;
    for (const auto& entry : fs::directory_iterator(ids)) {
        const long id = std::stol(entry.path().filename().string());
        EXPECT_TRUE(process_ends_within(id, std::chrono::milliseconds(20'000))) << "process " << id;
        ++sleepers;
    }
    EXPECT_EQ(sleepers, 2u);
}

}  // namespace
}  // namespace harness
