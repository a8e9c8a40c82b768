/*
 * Installs a terminate handler while a FailureHook lives; the constructor keeps the replaced
 * handler in one global and the destructor restores it. The handler writes the calling thread's
 * capture buffer, if any, to stdout under the platform stream lock and flushes, then chains to the
 * saved handler and aborts.
 */
#include "runner/failure_hook.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness/extend/capture_streams.h"
#include "harness/output_capture.h"
#include "platform/system.h"

namespace harness {
namespace {

std::terminate_handler previous_terminate = nullptr;

[[noreturn]] void terminate_with_captured_output() {
    if (const auto buffer = current_capture()) {
        platform::lock_standard_streams();
        const std::string captured = buffer->contents();
        std::fwrite(captured.data(), 1, captured.size(), stdout);
        std::fflush(stdout);
        platform::unlock_standard_streams();
    }
    if (previous_terminate != nullptr) previous_terminate();
    std::abort();
}

}  // namespace

FailureHook::FailureHook() { previous_terminate = std::set_terminate(terminate_with_captured_output); }

FailureHook::~FailureHook() { std::set_terminate(previous_terminate); }

}  // namespace harness
