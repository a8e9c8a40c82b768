// How the writers hand their bytes to the output: whole JSON lines without flushes, the JUnit
// document in pieces, console texts flushed one by one, and the first I/O error kept and returned
// at the end of its operation, with nothing written after it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "report_scenarios.h"
#include "runner/report/make_report_formatter.h"
#include "unittests/support/string_sink.h"

namespace report_test {
namespace {

using namespace harness;

// Records every call; from the call numbered fail_at (counting writes and flushes from 1) on,
// every call fails with a broken pipe.
class RecordingSink final : public OutputSink {
public:
    struct Call {
        bool flush;
        std::string bytes;
    };

    explicit RecordingSink(std::vector<Call>& calls, std::size_t fail_at = 0) : calls_(calls), fail_at_(fail_at) {}

    std::error_code write(std::string_view bytes) override { return record({false, std::string(bytes)}); }
    std::error_code flush() override { return record({true, {}}); }

private:
    std::error_code record(Call call) {
        calls_.push_back(std::move(call));
        if (fail_at_ != 0 && calls_.size() >= fail_at_) return std::make_error_code(std::errc::broken_pipe);
        return {};
    }

    std::vector<Call>& calls_;
    std::size_t fail_at_;
};

std::vector<RecordingSink::Call> record_run(const Scenario& scenario, ReportFormat format, std::size_t fail_at,
                                            std::error_code* result) {
    std::vector<RecordingSink::Call> calls;
    PlainOutput output(std::make_unique<RecordingSink>(calls, fail_at));
    const auto writer = make_report_formatter(format, output, settings_for(scenario.script));
    *result = play(*writer, scenario.script);
    return calls;
}

constexpr ReportFormat all_report_formats[] = {ReportFormat::Pretty, ReportFormat::Terse, ReportFormat::Json,
                                               ReportFormat::Junit};

TEST(ReportOutput, JsonWritesEachEventLineWholeInOneWriteAndNeverFlushes) {
    for (const Scenario& scenario : run_scenarios()) {
        SCOPED_TRACE(std::string(scenario.name));
        std::error_code result;
        const auto calls = record_run(scenario, ReportFormat::Json, 0, &result);
        ASSERT_FALSE(result);
        // started, one per case (twice with several workers: started and result), timeouts, finish
        ASSERT_GE(calls.size(), scenario.script.results.size() + 2);
        for (const auto& call : calls) {
            ASSERT_FALSE(call.flush);
            EXPECT_EQ(call.bytes.find('\n'), call.bytes.size() - 1) << call.bytes;
            EXPECT_EQ(call.bytes.front(), '{');
        }
    }
}

TEST(ReportOutput, JunitWritesOneLineAndNeverFlushes) {
    for (const Scenario& scenario : run_scenarios()) {
        SCOPED_TRACE(std::string(scenario.name));
        std::error_code result;
        const auto calls = record_run(scenario, ReportFormat::Junit, 0, &result);
        ASSERT_FALSE(result);
        std::string document;
        for (const auto& call : calls) {
            ASSERT_FALSE(call.flush);
            document += call.bytes;
        }
        EXPECT_EQ(document.find('\n'), document.size() - 1);
    }
}

// The declaration when the suite starts; at its end the two start tags, each testcase element and
// then the end of the document, each in one write.
TEST(ReportOutput, JunitWritesTheDocumentInPiecesOfOneElementEach) {
    for (const Scenario& scenario : run_scenarios()) {
        SCOPED_TRACE(std::string(scenario.name));
        std::error_code result;
        const auto calls = record_run(scenario, ReportFormat::Junit, 0, &result);
        ASSERT_FALSE(result);
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls.front().bytes, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        EXPECT_EQ(calls[1].bytes.rfind("<testsuites><testsuite ", 0), 0u) << calls[1].bytes;
        EXPECT_TRUE(calls[1].bytes.ends_with("\" >")) << calls[1].bytes;
        EXPECT_EQ(calls.back().bytes, "<system-out/><system-err/></testsuite></testsuites>\n");
        for (std::size_t index = 2; index + 1 < calls.size(); ++index) {
            const std::string& piece = calls[index].bytes;
            EXPECT_EQ(piece.rfind("<testcase ", 0), 0u) << piece;
            EXPECT_EQ(piece.find("<testcase", 1), std::string::npos) << piece;
            EXPECT_TRUE(piece.ends_with("/>") || piece.ends_with("</testcase>")) << piece;
        }
    }
}

TEST(ReportOutput, ConsoleReportsFlushAfterEveryText) {
    for (const Scenario& scenario : run_scenarios()) {
        SCOPED_TRACE(std::string(scenario.name));
        for (const ReportFormat format : {ReportFormat::Pretty, ReportFormat::Terse}) {
            std::error_code result;
            const auto calls = record_run(scenario, format, 0, &result);
            ASSERT_FALSE(result);
            ASSERT_FALSE(calls.empty());
            for (std::size_t index = 0; index < calls.size(); ++index) {
                EXPECT_EQ(calls[index].flush, index % 2 == 1) << "call " << index;
            }
        }
    }
}

// Failing the output at every call in turn: the operation that meets the error ends with it, and
// the output sees no further call.
TEST(ReportOutput, FirstIoErrorEndsTheOperationAndIsReturned) {
    for (const Scenario& scenario : run_scenarios()) {
        SCOPED_TRACE(std::string(scenario.name));
        for (const ReportFormat format : all_report_formats) {
            SCOPED_TRACE(static_cast<int>(format));
            std::error_code clean;
            const std::size_t call_count = record_run(scenario, format, 0, &clean).size();
            for (std::size_t fail_at = 1; fail_at <= call_count; ++fail_at) {
                std::error_code result;
                const auto calls = record_run(scenario, format, fail_at, &result);
                ASSERT_TRUE(result) << "fail at " << fail_at;
                EXPECT_EQ(result, std::make_error_code(std::errc::broken_pipe));
                EXPECT_EQ(calls.size(), fail_at);
            }
        }
    }
}

TEST(ReportOutput, ListingStopsAtTheFirstIoError) {
    for (const ListingScenario& scenario : listing_scenarios()) {
        SCOPED_TRACE(std::string(scenario.name));
        for (const ReportFormat format : {ReportFormat::Pretty, ReportFormat::Terse, ReportFormat::Json}) {
            std::vector<RecordingSink::Call> calls;
            {
                PlainOutput output(std::make_unique<RecordingSink>(calls));
                const auto writer = make_report_formatter(format, output, ReportSettings{});
                ASSERT_FALSE(play_listing(*writer, scenario.script));
            }
            for (std::size_t fail_at = 1; fail_at <= calls.size(); ++fail_at) {
                std::vector<RecordingSink::Call> failing_calls;
                PlainOutput output(std::make_unique<RecordingSink>(failing_calls, fail_at));
                const auto writer = make_report_formatter(format, output, ReportSettings{});
                EXPECT_EQ(play_listing(*writer, scenario.script), std::make_error_code(std::errc::broken_pipe));
                EXPECT_EQ(failing_calls.size(), fail_at);
            }
        }
    }
}

// The string sink of the console output fails after a number of bytes: the run stops with the
// error and the text holds no more than those bytes.
TEST(ReportOutput, StringSinkFailureStopsTheRun) {
    const Scenario& scenario = run_scenarios().front();
    for (const ReportFormat format : all_report_formats) {
        SCOPED_TRACE(static_cast<int>(format));
        std::string text;
        auto sink = std::make_unique<StringSink>(text);
        sink->fail_after(30);
        PlainOutput output(std::move(sink));
        const auto writer = make_report_formatter(format, output, settings_for(scenario.script));
        const std::error_code result = play(*writer, scenario.script);
        EXPECT_TRUE(result);
        EXPECT_LE(text.size(), 30u);
    }
}

// A run succeeds exactly when nothing failed, whatever else it holds: time-limit failures count,
// ignored cases and benchmarks do not. Every writer finishes such a run without an error.
TEST(ReportOutput, ARunSucceedsWhenNothingFailed) {
    struct Row {
        std::string_view scenario;
        bool success;
    };
    constexpr Row rows[] = {
        {"all_pass", true},         {"one_failure_several_workers", false}, {"nothing_selected", true},
        {"time_limit_only", false}, {"ignored_with_message", true},         {"benchmarks_one_worker", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scenario);
        const Scenario* found = nullptr;
        for (const Scenario& scenario : run_scenarios()) {
            if (scenario.name == row.scenario) found = &scenario;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(final_tally(found->script).succeeded(), row.success);
        for (const ReportFormat format : all_report_formats) {
            std::error_code result;
            record_run(*found, format, 0, &result);
            EXPECT_FALSE(result);
        }
    }
}

}  // namespace
}  // namespace report_test
