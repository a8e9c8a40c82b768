// harness/checks.h alone: the checks a case calls and the failure they stop it with.
#include "harness/checks.h"

#include "headers_in_use.h"

std::string checks_in_use() {
    harness::check(true, "holds");
    harness::check_eq(2, 2, "equal");
    try {
        harness::check_eq(1, 2, "the sum");
    } catch (const harness::CaseFailure& failure) {
        return failure.message().substr(0, failure.message().find('\n'));
    }
    return "no failure";
}
