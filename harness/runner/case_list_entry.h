// What the case runner knows of the cases that a CaseList made: which they are.
#pragma once

#include "harness/test_case.h"

namespace harness {

// Whether `test_case` is one that CaseList::add made (a case made at run time from data).
bool made_by_case_list(const TestCase& test_case);

}  // namespace harness
