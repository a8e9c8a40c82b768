// golden_live's case names as a list of views, and helpers for tests of case order.
#pragma once

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "harness/test_case.h"
#include "unittests/support/suite_case_names.h"

namespace harness::testing {

inline const std::vector<std::string_view> suite_names(std::begin(testing_support::suite_case_names),
                                                       std::end(testing_support::suite_case_names));

// The names in order, separated by single spaces.
inline std::string names_of(const std::vector<TestCase>& cases) {
    std::string text;
    for (const TestCase& test_case : cases) {
        if (!text.empty()) text += ' ';
        text += test_case.name;
    }
    return text;
}

}  // namespace harness::testing
