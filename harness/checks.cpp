#include "harness/checks.h"

#include "harness/failure_report.h"
#include "harness/platform/system.h"

namespace harness {

CaseFailure::CaseFailure(std::string message, SourceLocation location)
    : message_(std::move(message)), location_(location) {
    // Taken here, before unwinding, so that the backtrace shows the failed check.
    if (backtrace_requested()) backtrace_ = platform::capture_backtrace();
}

namespace detail {

std::string equality_message(std::optional<std::string_view> wording, const std::string& left,
                             const std::string& right) {
    constexpr std::string_view head = "assertion `left == right` failed";
    std::string message;
    // One allocation: the renderings of a large output mismatch are tens of megabytes each.
    message.reserve(head.size() + (wording ? wording->size() + 2 : 0) + 18 + left.size() + right.size());
    message += head;
    if (wording) {
        message += ": ";
        message += *wording;
    }
    message += "\n  left: ";
    message += left;
    message += "\n right: ";
    message += right;
    return message;
}

}  // namespace detail

void fail(std::string message, SourceLocation location) {
    throw CaseFailure(std::move(message), location);
}

}  // namespace harness
