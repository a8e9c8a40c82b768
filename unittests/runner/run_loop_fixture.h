// The fixture of the run-loop tests (run_loop_*_test.cpp): a run whose environment, outputs and
// report writer the test owns, the case bodies the tests share, and a latch for the tests whose
// cases wait for each other or for the test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runner/run_loop.h"
#include "unittests/runner/recording_formatter.h"
#include "unittests/support/string_sink.h"

namespace harness::testing {

// How long a test waits for a case or the run loop: far longer than a loaded machine needs, so a
// wait that gives up means a fault, and the test fails instead of hanging.
constexpr std::chrono::seconds generous_wait{30};

// std::latch whose waits give up: every wait ends at the latest generous_wait after the latch was
// made. It notifies under its lock, so a waiter may destroy it as soon as its wait returns.
class Latch {
public:
    explicit Latch(std::ptrdiff_t count = 1) : count_(count) {}

    // Counting below zero does nothing.
    void count_down();
    // Whether the count reached zero in time.
    [[nodiscard]] bool wait();
    [[nodiscard]] bool arrive_and_wait() {
        count_down();
        return wait();
    }

private:
    std::mutex mutex_;
    std::condition_variable reached_zero_;
    std::ptrdiff_t count_;
    const std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + generous_wait;
};

// A case body that may use state of its test.
using CaseBody = std::function<BodyResult()>;

BodyResult passes();
// Fails by a failed check_eq: "exit code mismatch for list_empty", left 3, right 1.
BodyResult fails_check();
// Fails by fail("fail fast").
BodyResult fails_at_once();
// Prints "to cout\n" to std::cout, then "to print\n" through print, and passes.
BodyResult prints_then_passes();
// A benchmark of 1024 bytes an iteration.
BodyResult bench_body(Bencher& bencher);

// The case marked ignored, with the reason the reports show when there is one.
TestCase ignored(TestCase test_case, std::optional<std::string_view> reason = std::nullopt);
// The case marked as one that must fail.
TestCase must_fail(TestCase test_case);

// A path in the temporary directory, unique to this process.
std::filesystem::path temporary_path(const std::string& name);
// The whole file, which is then removed.
std::string take_file(const std::filesystem::path& path);

// Runs cases through run_with_options with hooks that record what the run reports and prints.
// Each test gets a fixture of its own, so nothing a case records outlives its test.
class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override;

    int run(std::span<const TestCase> registry, RunOptions options = {}) {
        return run_with_options(registry, options, hooks);
    }

    static RunOptions workers(std::size_t count) {
        RunOptions options;
        options.worker_count = count;
        return options;
    }

    // A case declared at line 10, column 4 of unittests\runner\run_loop_fixture.cpp (a
    // position for reports to name; the line holds no case).
    static TestCase make_case(std::string_view name, TestFn body);
    // The same with a body that may use the test's state; the fixture keeps the body.
    TestCase make_case(std::string_view name, CaseBody body);
    // Passing cases with these names.
    static std::vector<TestCase> cases_named(const std::vector<std::string_view>& names);

    // The recorded result of the case `name`; a test failure when there is none.
    const FinishedEntry& finished(std::string_view name) const;

    std::map<std::string, std::string> environment;
    std::string console;
    std::vector<bool> colour_requests;  // the colour flag of every output made
    std::string stdout_text;
    StringSink stdout_sink{stdout_text};
    std::vector<std::string> error_lines;
    Recording recording;
    RunHooks hooks;

    // Set by records_that_it_ran, for the tests of what runs no case.
    std::atomic<bool> body_ran{false};
    const CaseBody records_that_it_ran = [this] {
        body_ran = true;
        return BodyResult();
    };

private:
    std::deque<CaseBody> bodies_;  // a deque keeps each body in place as bodies are added
    FinishedEntry no_entry_;
};

}  // namespace harness::testing
