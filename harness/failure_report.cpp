#include "harness/failure_report.h"

#include <atomic>

#include "harness/platform/system.h"
#include "harness/settings.h"

namespace harness {
namespace {

constexpr std::string_view source_root = GL_SOURCE_ROOT;

// Trivially destructible, like every thread-local of the harness (see output_capture.cpp).
thread_local std::string_view thread_name = "<unnamed>";

// Only the first failure report of the process carries the note.
std::atomic<bool> note_written{false};

// Set by the run loop from the settings before any case runs.
std::atomic<bool> backtraces_requested{false};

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
    std::string_view path = location.file_name();
    if (path.starts_with(source_root)) path.remove_prefix(source_root.size());
    std::string relative(path);
    for (char& c : relative) {
        if (c == '/') c = '\\';
    }
    return render_position(relative, location.line(), location.column());
}

bool backtrace_setting(const settings::Lookup& environment) {
    const auto value = environment(settings::backtrace);
    return value && !value->empty() && *value != "0";
}

void request_backtraces(bool requested) { backtraces_requested.store(requested); }

bool backtrace_requested() { return backtraces_requested.load(); }

std::string failure_report(std::string_view thread_name, std::uint64_t thread_id,
                           std::string_view position, std::string_view message,
                           std::string_view backtrace) {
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
    } else if (!note_written.exchange(true)) {
        report += "note: run with `";
        report += settings::backtrace;
        report += "=1` environment variable to display a backtrace\n";
    }
    return report;
}

void reset_backtrace_note_for_testing() { note_written = false; }

std::string_view current_thread_name() { return thread_name; }

void set_current_thread_name(std::string_view name) { thread_name = name; }

}  // namespace harness
