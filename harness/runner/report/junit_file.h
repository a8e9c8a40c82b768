// The document of the JUnit file that CI systems read beside whichever report the console shows:
// real times, the failure reports and what each case printed. JunitReport (junit_report.h) builds
// it when the run ends and writes it whole, so that no reader ever sees half of it. Also the names
// that both JUnit documents give a case.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "runner/outcome.h"

namespace harness {

// The class and name attributes of a case's testcase element, by case kind.
struct JunitName {
    std::string class_name;
    std::string name;
};
JunitName junit_name(const TestCase& test_case);

// The class word for unit cases whose name has no "::" path: the top level of the program.
inline constexpr std::string_view junit_top_level_class = "toplevel";

// What the file's document says of the run besides its cases.
struct JunitFileHeading {
    std::string suite_name;  // names the testsuite
    std::string timestamp;   // the run's start as the document shows it (junit_timestamp)
};

// The whole document of the finished cases (in any order) of a run that took run_time: the
// totals and the run's time, then the cases in the order of their names, so that two runs of
// the same cases list them alike. Unlike the --format junit report it always carries real times
// (seconds with millisecond precision), gives every failure its message and text, escapes all
// text, and lists ignored cases as skipped. An integration case's classname is its group
// (TestCase::group), or the suite's name; unit and documentation cases keep the classes of their
// names' paths.
std::string junit_file_document(const JunitFileHeading& heading, std::span<const CompletedCase> cases,
                                Duration run_time);

// An instant of the system clock as the timestamp attribute shows it: UTC, to the second,
// "2024-05-01T12:34:56" (the form CI readers parse).
std::string junit_timestamp(std::chrono::system_clock::time_point instant);

}  // namespace harness
