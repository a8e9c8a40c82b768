// While it lives, a failure that ends the process without unwinding (std::terminate) first
// writes the failing thread's captured output to standard output.
#pragma once

#include <exception>

namespace harness {

class FailureHook {
public:
    FailureHook();
    ~FailureHook();
    FailureHook(const FailureHook&) = delete;
    FailureHook& operator=(const FailureHook&) = delete;
};

}  // namespace harness
