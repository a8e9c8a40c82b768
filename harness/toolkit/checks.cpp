#include "harness/checks.h"

#include "platform/system.h"
#include "toolkit/failure_report.h"

namespace harness {

CaseFailure::CaseFailure(std::string message, SourceLocation location)
    : message_(std::move(message)), location_(location) {
    // Taken here, before unwinding, so that the backtrace shows the failed check.
    if (backtrace_requested()) backtrace_ = platform::capture_backtrace();
}

namespace detail {
namespace {

// At least the length of the value's rendering.
std::size_t capacity_for(const DebugText& value) {
    return value.byte_list ? byte_list_capacity(*value.byte_list) : value.text.size();
}

void append(std::string& message, const DebugText& value) {
    if (value.byte_list) {
        append_byte_list(message, *value.byte_list);
    } else {
        message += value.text;
    }
}

}  // namespace

std::string equality_message(std::optional<std::string_view> wording, const DebugText& left, const DebugText& right) {
    constexpr std::string_view head = "assertion `left == right` failed";
    constexpr std::string_view left_label = "\n  left: ";
    constexpr std::string_view right_label = "\n right: ";
    const std::size_t capacity = head.size() + (wording ? wording->size() + 2 : 0) + left_label.size() +
                                 capacity_for(left) + right_label.size() + capacity_for(right);
    // One allocation, each of its pages written once; pages past the end of the message are
    // never touched.
    std::string message;
    reserve_text(message, capacity);
    message += head;
    if (wording) {
        message += ": ";
        message += *wording;
    }
    message += left_label;
    append(message, left);
    message += right_label;
    append(message, right);
    return message;
}

}  // namespace detail

void fail(std::string message, SourceLocation location) { throw CaseFailure(std::move(message), location); }

}  // namespace harness
