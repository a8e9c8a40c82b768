// A listing reaches its output in one whole write, and a failure of that write is the listing's
// error.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "runner/report/make_report_formatter.h"
#include "unittests/runner/run_loop_fixture.h"

namespace harness::testing {
namespace {

// Records each call: "write <bytes>", "flush", "whole <bytes>"; the whole write fails when told.
class CallLog final : public ConsoleOutput {
public:
    CallLog(std::vector<std::string>& calls, bool fail) : calls_(calls), fail_(fail) {}
    std::error_code write(std::string_view bytes) override {
        calls_.push_back("write " + std::string(bytes));
        return {};
    }
    std::error_code flush() override {
        calls_.push_back("flush");
        return {};
    }
    std::error_code write_whole(std::string_view bytes) override {
        calls_.push_back("whole " + std::string(bytes));
        return fail_ ? std::make_error_code(std::errc::broken_pipe) : std::error_code();
    }

private:
    std::vector<std::string>& calls_;
    bool fail_;
};

TEST_F(RunLoopTest, AListingGoesOutInOneWholeWrite) {
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "the write fails" : "the write succeeds");
        std::vector<std::string> calls;
        error_lines.clear();
        hooks.make_output = [&](const settings::Lookup&, bool) -> std::unique_ptr<ConsoleOutput> {
            return std::make_unique<CallLog>(calls, fail);
        };
        hooks.make_formatter = make_report_formatter;
        const TestCase registry[] = {make_case("a", passes), make_case("b", passes)};
        RunOptions options;
        options.list = true;
        EXPECT_EQ(run(registry, options), fail ? failure_exit_status : 0);
        EXPECT_EQ(calls, std::vector<std::string>{"whole a: test\nb: test\n\n2 tests, 0 benchmarks\n"});
        EXPECT_EQ(error_lines.size(), fail ? 1u : 0u);
    }
}

}  // namespace
}  // namespace harness::testing
