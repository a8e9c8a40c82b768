// The case pool: which threads run the cases as <prefix>POOL and SuiteHooks::case_threads choose,
// each case under its own name with its own capture on a worker of the pool, a refused setting,
// and fail-fast, which leaves a worker busy with a case it cut off.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "platform/system.h"
#include "toolkit/failure_report.h"
#include "unittests/platform/test_environment.h"
#include "unittests/runner/run_loop_fixture.h"

namespace harness::testing {
namespace {

// pool_setting is the value put in GOLDEN_TEST_POOL, where nullopt leaves it unset. case_threads
// is the suite's own choice.
struct ThreadsRow {
    const char* why;
    std::optional<const char*> pool_setting;  // GOLDEN_TEST_POOL
    CaseThreads case_threads;
    bool pooled;  // the cases share the workers' threads
};

// Only "1" puts cases on the pool when the suite leaves the choice to the setting. The last two
// rows set the opposite value, to show that the suite's own choice wins.
constexpr ThreadsRow threads_rows[] = {
    {"unset: a thread per case", std::nullopt, CaseThreads::Setting, false},
    {"0: a thread per case", "0", CaseThreads::Setting, false},
    {"empty: a thread per case", "", CaseThreads::Setting, false},
    {"1: the pool", "1", CaseThreads::Setting, true},
    {"the suite's pool, the setting unread", "0", CaseThreads::Pool, true},
    {"the suite's thread per case, the setting unread", "1", CaseThreads::OnePerCase, false},
};

// Whether this system keeps the names of threads, which Windows before version 1607 does not.
bool system_keeps_thread_names() {
    // A native thread named "probe" reads its system name back. If the thread cannot start, seen
    // stays empty and the answer is false.
    std::string seen;
    auto probe = platform::start_native_thread("probe", 1 << 20, [&] { seen = system_thread_name(); });
    if (probe) (void)probe->join();
    return seen == "probe";
}

TEST_F(RunLoopTest, CasesRunOnThePoolOnlyWhenTheSettingOrTheSuiteAsksEachUnderItsNameWithItsCapture) {
    // The probe runs once, before the rows, and decides which output each case should print.
    const bool system_names = system_keeps_thread_names();
    constexpr std::size_t case_count = 12;
    constexpr std::size_t worker_count = 3;
    for (const ThreadsRow& row : threads_rows) {
        SCOPED_TRACE(row.why);
        environment.clear();
        if (row.pool_setting) environment["GOLDEN_TEST_POOL"] = *row.pool_setting;
        hooks.suite.case_threads = row.case_threads;
        recording = Recording();
        std::atomic<std::size_t> threads_started{0};
        // Counts every thread the harness starts through the hook, so workers and per-case threads
        // can be told apart.
        hooks.start_thread = [&](const std::string& name, std::size_t stack, std::function<void()> body) {
            ++threads_started;
            return platform::start_native_thread(name, stack, std::move(body));
        };
        std::mutex mutex;
        std::set<std::uint64_t> thread_ids;
        // Cases may run at the same time, so the set of thread ids is guarded by the mutex. Each
        // case prints its harness name and its system thread name.
        const CaseBody names_its_threads = [&]() -> BodyResult {
            {
                const std::lock_guard lock(mutex);
                thread_ids.insert(platform::current_thread_id());
            }
            print(std::string(current_thread_name()) + "|" + system_thread_name());
            return std::nullopt;
        };
        std::vector<std::string> names;
        std::vector<TestCase> registry;
        for (std::size_t i = 0; i < case_count; ++i) names.push_back("case_" + std::to_string(i));
        for (const std::string& name : names) registry.push_back(make_case(name, names_its_threads));
        // The failing case makes the run fail, and its report still names its thread.
        registry.push_back(make_case("fails", fails_at_once));

        EXPECT_EQ(run(registry, workers(worker_count)), failure_exit_status);
        EXPECT_TRUE(error_lines.empty());
        // On the pool, only the 3 workers are started. Otherwise there is one thread per case: 12
        // + 1 = 13.
        EXPECT_EQ(threads_started, row.pooled ? worker_count : case_count + 1);
        if (row.pooled) {
            // On the pool, the cases share at most 3 system threads.
            EXPECT_LE(thread_ids.size(), worker_count);
        }
        for (const std::string& name : names) {
            EXPECT_EQ(finished(name).outcome.kind, OutcomeKind::Ok) << name;
            // For example, case_3 prints "case_3|case_3", or "case_3|" where the system keeps no
            // names. So even on a shared worker, the system name is the case's own while it runs.
            EXPECT_EQ(finished(name).output, name + "|" + (system_names ? name : "")) << name;
        }
        EXPECT_NE(finished("fails").output.find("thread 'fails' ("), std::string::npos) << finished("fails").output;
        EXPECT_EQ(recording.final_tally->passed, case_count);
    }
}

// A value other than "0" or "1" stops the run with one error line, and no case's body runs.
TEST_F(RunLoopTest, APoolSettingOtherThanZeroOrOneStopsTheRunBeforeAnyCase) {
    environment["GOLDEN_TEST_POOL"] = "yes";
    const TestCase registry[] = {make_case("a", records_that_it_ran)};
    EXPECT_EQ(run(registry, workers(2)), failure_exit_status);
    const std::vector<std::string> expected = {
        "error: the setting GOLDEN_TEST_POOL is \"yes\", but it should be 0 or 1"};
    EXPECT_EQ(error_lines, expected);
    EXPECT_FALSE(body_ran);
}

// Fail-fast leaves the case it cut off running on its worker: the run ends without waiting for
// it, starts no other case, and the worker still ends once the case does.
TEST_F(RunLoopTest, FailFastOnThePoolLeavesTheCaseItCutOffToEndOnItsOwn) {
    environment["GOLDEN_TEST_POOL"] = "1";
    Latch release;
    // The hook wraps each worker's body so that workers_ended counts down after it returns, and
    // the test can wait for both workers to end.
    Latch workers_ended(2);
    hooks.start_thread = [&](const std::string& name, std::size_t stack, std::function<void()> body) {
        return platform::start_native_thread(name, stack, [&workers_ended, body = std::move(body)] {
            body();
            workers_ended.count_down();
        });
    };
    const CaseBody blocks_until_released = [&]() -> BodyResult {
        // If the wait returns false, the case fails with text rather than passing.
        if (!release.wait()) return "not released";
        return std::nullopt;
    };
    std::atomic<bool> later_case_ran{false};
    const CaseBody records_later_case = [&]() -> BodyResult {
        later_case_ran = true;
        return std::nullopt;
    };
    // With 2 workers, a_blocks holds one worker while b_fails fails on the other. Fail-fast then
    // leaves c and d unstarted.
    const TestCase registry[] = {make_case("a_blocks", blocks_until_released), make_case("b_fails", fails_at_once),
                                 make_case("c", records_later_case), make_case("d", records_later_case)};
    RunOptions options = workers(2);
    options.fail_fast = true;
    EXPECT_EQ(run(registry, options), failure_exit_status);
    // The run ends and records "end" while a_blocks is still blocked on its worker.
    EXPECT_EQ(recording.events.back(), "end");
    EXPECT_EQ(std::count(recording.events.begin(), recording.events.end(), "started c"), 0);

    // Releasing a_blocks lets it finish, and then both workers end. c and d never run, so the
    // freed worker took no further case.
    release.count_down();
    EXPECT_TRUE(workers_ended.wait());
    EXPECT_FALSE(later_case_ran);
}

}  // namespace
}  // namespace harness::testing
