// What the cases print: each case's output is captured apart from the others', kept in its
// order, and kept for the report only when it is shown; and the colour of the report's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "harness/text.h"
#include "toolkit/failure_report.h"
#include "unittests/runner/run_loop_fixture.h"

namespace harness::testing {
namespace {

// Colour is decided once, when the run's output is made; auto with capture off is never coloured.
// (Auto with capture on follows whether standard output is a terminal, which a test cannot choose.)
TEST_F(RunLoopTest, TheOutputIsMadeOnceWithTheColourOfTheOptions) {
    struct Row {
        ColorMode mode;
        bool capture_off;
        bool colour;
    };
    const Row rows[] = {{ColorMode::Always, false, true},
                        {ColorMode::Always, true, true},
                        {ColorMode::Never, false, false},
                        {ColorMode::Auto, true, false}};
    const TestCase registry[] = {make_case("a", passes)};
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.mode));
        colour_requests.clear();
        RunOptions options = workers(1);
        options.color = row.mode;
        options.capture_off = row.capture_off;
        EXPECT_EQ(run(registry, options), 0);
        EXPECT_EQ(colour_requests, std::vector<bool>{row.colour});
    }
}

BodyResult prints_then_fails() {
    std::cerr << "before the failure\n";
    fail("plain stop");
}

TEST_F(RunLoopTest, CaseOutputKeepsItsOrderWithTheFailureReportLast) {
    const TestCase registry[] = {make_case("prints_then_fails", prints_then_fails)};
    run(registry, workers(1));
    const std::string& output = finished("prints_then_fails").output;
    EXPECT_TRUE(output.starts_with("before the failure\n\nthread 'prints_then_fails' (")) << output;
    EXPECT_NE(output.find(":\nplain stop\n"), std::string::npos) << output;
}

TEST_F(RunLoopTest, ConcurrentCasesCaptureOnlyTheirOwnOutput) {
    // Once all four cases run, each prints its own name many times, from its thread and from a
    // thread it starts.
    Latch all_running(4);
    const CaseBody prints_its_name = [&]() -> BodyResult {
        if (!all_running.arrive_and_wait()) return "the four cases never ran at the same time";
        const std::string name(current_thread_name());
        auto helper = start_thread([&] {
            for (int i = 0; i < 50; ++i) std::cout << name << "+";
        });
        for (int i = 0; i < 50; ++i) {
            std::cout << name << ".";
            std::cerr << name << ",";
            print(name + ";");
        }
        helper.join();
        return std::nullopt;
    };
    const TestCase registry[] = {make_case("p1", prints_its_name), make_case("p2", prints_its_name),
                                 make_case("p3", prints_its_name), make_case("p4", prints_its_name)};
    EXPECT_EQ(run(registry, workers(4)), 0);
    for (const char* name : {"p1", "p2", "p3", "p4"}) {
        const std::string& output = finished(name).output;
        EXPECT_EQ(output.size(), 200u * 3);
        std::string rest = replace_all(output, name, "");
        EXPECT_EQ(std::count(rest.begin(), rest.end(), '.'), 50);
        EXPECT_EQ(std::count(rest.begin(), rest.end(), '+'), 50);
        EXPECT_EQ(rest.find_first_not_of(".,;+"), std::string::npos) << name << ": " << output;
    }
}

// Passed cases and their output are kept for the report only when it shows them.
TEST_F(RunLoopTest, PassedCasesAreKeptOnlyWhenOutputIsShown) {
    const TestCase registry[] = {make_case("a", prints_then_passes), make_case("b", passes)};
    for (const bool show_output : {false, true}) {
        SCOPED_TRACE(show_output);
        recording = {};
        RunOptions options = workers(2);
        options.show_output = show_output;
        EXPECT_EQ(run(registry, options), 0);
        const auto& successes = recording.final_tally->successes;
        EXPECT_EQ(recording.final_tally->passed, 2u);
        ASSERT_EQ(successes.size(), show_output ? 2u : 0u);
        if (show_output) {
            const bool a_first = successes[0].test_case.name == "a";
            EXPECT_EQ(successes[a_first ? 0 : 1].output, "to cout\nto print\n");
            EXPECT_EQ(successes[a_first ? 1 : 0].output, "");
        }
    }
}

TEST_F(RunLoopTest, WithoutCaptureOutputIsNotKept) {
    RunOptions options = workers(1);
    options.capture_off = true;
    const TestCase registry[] = {make_case("quiet", passes)};
    EXPECT_EQ(run(registry, options), 0);
    EXPECT_EQ(finished("quiet").output, "");
}

}  // namespace
}  // namespace harness::testing
