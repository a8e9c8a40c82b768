// The JUnit file that CI systems read beside whichever report the console shows: one document
// with real times, the failure reports and what each case printed, built when the run ends and
// written whole, so that no reader ever sees half of it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "runner/outcome.h"
#include "runner/report/junit_report.h"

namespace harness {

// Collects the finished cases of one run on the main thread and builds the document. Unlike the
// --format junit report it always carries real times (seconds with millisecond precision), gives
// every failure its message and text, escapes all text, and lists ignored cases as skipped.
class JunitFile {
public:
    // suite_name names the testsuite; timestamp is the run's start as the document shows it
    // (junit_timestamp).
    JunitFile(std::string suite_name, std::string timestamp)
        : suite_name_(std::move(suite_name)), timestamp_(std::move(timestamp)) {}

    // One finished case, in any order.
    void add(const CompletedCase& completed);

    // The whole document: the totals of the collected cases and the run's time, the cases in the
    // order of their names, so that two runs of the same cases list them alike. An integration
    // case's classname is its group (TestCase::group), or the suite's name; unit and
    // documentation cases keep the classes of their names' paths.
    std::string document(Duration run_time) const;

private:
    struct Collected {
        std::string case_name;
        JunitName name;
        OutcomeKind kind;
        Duration time;
        std::string printed;       // what the case printed, without its failure report
        std::string message;       // failure or skip message
        std::string failure_text;  // the failure's whole text
    };

    std::string suite_name_;
    std::string timestamp_;
    std::vector<Collected> cases_;
};

// An instant of the system clock as the timestamp attribute shows it: UTC, to the second,
// "2024-05-01T12:34:56" (the form CI readers parse).
std::string junit_timestamp(std::chrono::system_clock::time_point instant);

}  // namespace harness
