/*
 * Implements the run-loop fixture: a latch with a fixed deadline, shared case bodies, case
 * builders, temporary file helpers, and SetUp, which points the run's hooks at state the fixture
 * owns. SetUp must run before run(). After it, environment lookups read the environment map,
 * standard output goes to stdout_sink, error lines go to error_lines, console bytes go to console,
 * and report events go to recording through a RecordingFormatter. Bodies that capture test state
 * are kept in bodies_, and each case refers to its body by pointer.
 */
#include "unittests/runner/run_loop_fixture.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iostream>
#include <sstream>

#include "harness/bencher.h"
#include "harness/harness.h"

namespace harness::testing {

// Decrements under the lock and notifies while still holding it, so a waiter cannot wake and
// destroy the latch before notify_all returns. Once the count is zero, further calls leave it at
// zero and notify again.
void Latch::count_down() {
    const std::lock_guard lock(mutex_);
    if (count_ > 0) --count_;
    if (count_ == 0) reached_zero_.notify_all();
}

// The deadline is fixed when the latch is made. The result is the predicate's value, so false
// means the wait timed out.
bool Latch::wait() {
    std::unique_lock lock(mutex_);
    return reached_zero_.wait_until(lock, deadline_, [&] { return count_ == 0; });
}

BodyResult passes() { return std::nullopt; }

BodyResult fails_check() {
    check_eq(3, 1, "exit code mismatch for list_empty");
    return std::nullopt;
}

BodyResult fails_at_once() { fail("fail fast"); }

BodyResult prints_then_passes() {
    std::cout << "to cout\n";
    print("to print\n");
    return std::nullopt;
}

BodyResult bench_body(Bencher& bencher) {
    bencher.set_bytes(1024);
    std::atomic<int> counter{0};  // work the optimiser cannot remove
    bencher.iter([&] { ++counter; });
    return std::nullopt;
}

// The process id keeps concurrent test processes apart. For example, the name "out" in process 42
// gives run_loop_test_42_out.
std::filesystem::path temporary_path(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           ("run_loop_test_" + std::to_string(platform::current_process_id()) + "_" + name);
}

// The file is closed before it is removed: an open file cannot be removed everywhere.
std::string take_file(const std::filesystem::path& path) {
    std::stringstream text;
    {
        std::ifstream file(path, std::ios::binary);
        text << file.rdbuf();
    }
    std::filesystem::remove(path);
    return text.str();
}

void RunLoopTest::SetUp() {
    hooks.environment = [this](const std::string& name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
    };
    hooks.standard_output = [this]() -> OutputSink& { return stdout_sink; };
    hooks.error_line = [this](std::string_view line) { error_lines.emplace_back(line); };
    hooks.suite.source_root = GL_TEST_SOURCE_ROOT;
    hooks.suite.path_separator = '\\';  // positions as golden_live shows them
    // Each colour flag is recorded and then ignored: this lambda always makes a plain output, so
    // console holds no colour.
    hooks.make_output = [this](const settings::Lookup&, bool colour) -> std::unique_ptr<ConsoleOutput> {
        colour_requests.push_back(colour);
        return std::make_unique<PlainOutput>(std::make_unique<StringSink>(console));
    };
    // Every writer that is made overwrites the recorded format and settings, so the recording
    // keeps those of the last writer.
    hooks.make_formatter = [this](ReportFormat format, ConsoleOutput&, const ReportSettings& settings) {
        recording.format = format;
        recording.settings = settings;
        return std::make_unique<RecordingFormatter>(recording);
    };
}

TestCase ignored(TestCase test_case, std::optional<std::string_view> reason) {
    test_case.ignore = true;
    test_case.ignore_message = reason;
    return test_case;
}

TestCase must_fail(TestCase test_case) {
    test_case.expected_failure = {ShouldFail::Yes, {}};
    return test_case;
}

TestCase RunLoopTest::make_case(std::string_view name, TestFn body) {
    return integration_test(name, "unittests\\runner\\run_loop_fixture.cpp", 10, body);
}

TestCase RunLoopTest::make_case(std::string_view name, CaseBody body) {
    // A deque keeps earlier elements in place on emplace_back, so &kept stays valid as more bodies
    // are added. The trampoline casts the data back to a CaseBody and calls it.
    const CaseBody& kept = bodies_.emplace_back(std::move(body));
    // Builds the case with an empty TestFn for its position and name, then replaces the body.
    TestCase test_case = make_case(name, TestFn{});
    test_case.body = BoundFn{[](const void* data) { return (*static_cast<const CaseBody*>(data))(); }, &kept};
    return test_case;
}

std::vector<TestCase> RunLoopTest::cases_named(const std::vector<std::string_view>& names) {
    std::vector<TestCase> cases;
    for (const auto name : names) cases.push_back(make_case(name, passes));
    return cases;
}

// Returns the first entry with this name. When there is none, it records a non-fatal failure and
// returns a default entry, so callers can still read its fields.
const FinishedEntry& RunLoopTest::finished(std::string_view name) const {
    const auto found = std::find_if(recording.finished.begin(), recording.finished.end(),
                                    [&](const auto& entry) { return entry.name == name; });
    if (found != recording.finished.end()) return *found;
    ADD_FAILURE() << "no result for " << name;
    return no_entry_;
}

}  // namespace harness::testing
