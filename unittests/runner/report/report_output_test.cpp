// The output a report writer writes to keeps the first error of its console and passes nothing on
// after it.
#include "runner/report/report_output.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

namespace harness {
namespace {

// Records every call. From the call numbered fail_at (counting from 1) on, every call fails with
// an error whose value is its own number, so that a test can tell which call an error came from.
class CountingConsole final : public ConsoleOutput {
public:
    explicit CountingConsole(std::size_t fail_at) : fail_at_(fail_at) {}

    std::error_code write(std::string_view bytes) override { return call("write " + std::string(bytes)); }
    std::error_code flush() override { return call("flush"); }
    Expected<bool> set_foreground(TerminalColour colour) override {
        if (auto error = call("foreground " + std::to_string(colour))) return error;
        return true;
    }
    Expected<bool> reset_colours() override {
        if (auto error = call("reset")) return error;
        return true;
    }

    const std::vector<std::string>& calls() const { return calls_; }

private:
    std::error_code call(std::string description) {
        calls_.push_back(std::move(description));
        if (fail_at_ != 0 && calls_.size() >= fail_at_) {
            return {static_cast<int>(calls_.size()), std::generic_category()};
        }
        return {};
    }

    std::size_t fail_at_;
    std::vector<std::string> calls_;
};

void write_script(ReportOutput& output) {
    output.write("{ a }\n");
    output.put_plain("test x ... ");
    output.put_coloured("FAILED", colour::red);
    output.put_plain("\n");
    output.write("last");
}

TEST(ReportOutput, PassesEveryCallOnWhileNothingFails) {
    CountingConsole console(0);
    ReportOutput output(console);
    write_script(output);
    EXPECT_FALSE(output.has_error());
    EXPECT_FALSE(output.error());
    const std::vector<std::string> expected = {
        "write { a }\n", "write test x ... ", "flush", "foreground 1", "write FAILED", "reset",
        "flush",         "write \n",          "flush", "write last"};
    EXPECT_EQ(console.calls(), expected);
}

// Failing each call of the script in turn: the output keeps that call's error, and the console
// sees no call after it, although the script goes on writing.
TEST(ReportOutput, KeepsTheFirstErrorAndPassesNothingOnAfterIt) {
    CountingConsole clean(0);
    ReportOutput clean_output(clean);
    write_script(clean_output);
    for (std::size_t fail_at = 1; fail_at <= clean.calls().size(); ++fail_at) {
        SCOPED_TRACE(clean.calls()[fail_at - 1]);
        CountingConsole console(fail_at);
        ReportOutput output(console);
        write_script(output);
        EXPECT_TRUE(output.has_error());
        EXPECT_EQ(output.error(), std::error_code(static_cast<int>(fail_at), std::generic_category()));
        EXPECT_EQ(console.calls(), std::vector<std::string>(clean.calls().begin(), clean.calls().begin() + fail_at));
    }
}

}  // namespace
}  // namespace harness
