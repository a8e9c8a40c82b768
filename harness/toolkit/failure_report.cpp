#include "toolkit/failure_report.h"

#include <atomic>
#include <filesystem>
#include <mutex>

#include "harness/settings.h"
#include "platform/system.h"

namespace harness {
namespace {

// All that configure_failure_reports sets, read at each failure. Case threads that fail-fast left
// running may still read while the next run of the same process sets it, hence the lock; the two
// flags are read on every failure without it.
struct FailureReportState {
    std::mutex mutex;
    FailureReportSettings settings;
    std::atomic<bool> backtraces{false};
    // Only the first failure report after the settings carries the note.
    std::atomic<bool> note_written{false};
};
FailureReportState state;

FailureReportSettings current_settings() {
    const std::lock_guard lock(state.mutex);
    return state.settings;
}

// Trivially destructible, like every thread-local of the harness (see output_capture.cpp).
thread_local std::string_view thread_name = "<unnamed>";

}  // namespace

std::string render_position(std::string_view source_path, std::uint32_t line, std::uint32_t column) {
    std::string text(source_path);
    text += ':';
    text += std::to_string(line);
    text += ':';
    text += std::to_string(column);
    return text;
}

std::string render_position(const SourceLocation& location) {
    const FailureReportSettings current = current_settings();
    std::string_view path = location.file_name();
    if (!current.source_root.empty() && path.starts_with(current.source_root)) {
        path.remove_prefix(current.source_root.size());
    }
    // The platform's own separator only replaces '/', because a POSIX file name may hold '\\'.
    const char separator = current.separator.value_or(static_cast<char>(std::filesystem::path::preferred_separator));
    std::string relative(path);
    for (char& c : relative) {
        if (c == '/' || (current.separator && c == '\\')) c = separator;
    }
    return render_position(relative, location.line(), location.column());
}

void configure_failure_reports(FailureReportSettings settings) {
    const std::lock_guard lock(state.mutex);
    state.backtraces.store(settings.backtraces);
    state.note_written.store(false);
    state.settings = std::move(settings);
}

bool backtrace_requested() { return state.backtraces.load(); }

std::string failure_report(std::string_view thread_name, std::uint64_t thread_id, std::string_view position,
                           std::string_view message, std::string_view backtrace) {
    // Reserved whole: the message of a large output mismatch runs to hundreds of megabytes.
    std::string report;
    report.reserve(thread_name.size() + position.size() + message.size() + backtrace.size() + 160);
    report += "\nthread '";
    report += thread_name;
    report += "' (";
    report += std::to_string(thread_id);
    report += ") panicked at ";
    report += position;
    report += ":\n";
    report += message;
    report += '\n';
    if (!backtrace.empty()) {
        report += backtrace;
    } else if (!state.note_written.exchange(true)) {
        report += "note: run with `";
        report += current_settings().backtrace_setting;
        report += "=1` environment variable to display a backtrace\n";
    }
    return report;
}

std::string_view current_thread_name() { return thread_name; }

void set_current_thread_name(std::string_view name) { thread_name = name; }

}  // namespace harness
