#include "harness/failure_report.h"

#include <atomic>
#include <filesystem>
#include <mutex>

#include "harness/platform/system.h"
#include "harness/settings.h"

namespace harness {
namespace {

// What the run loop sets before any case runs; read at each failure. Case threads that fail-fast
// left running may still read while the next run of the same process sets it, hence the lock.
struct Configuration {
    std::string source_root;
    std::optional<char> separator;
    std::string backtrace_setting = std::string(settings::default_prefix) + std::string(settings::backtrace);
};
std::mutex configuration_mutex;
Configuration configuration;

Configuration current_configuration() {
    const std::lock_guard lock(configuration_mutex);
    return configuration;
}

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
    const Configuration current = current_configuration();
    std::string_view path = location.file_name();
    if (!current.source_root.empty() && path.starts_with(current.source_root)) {
        path.remove_prefix(current.source_root.size());
    }
    // The platform's own separator only replaces '/', because a POSIX file name may hold '\\'.
    const char separator =
        current.separator.value_or(static_cast<char>(std::filesystem::path::preferred_separator));
    std::string relative(path);
    for (char& c : relative) {
        if (c == '/' || (current.separator && c == '\\')) c = separator;
    }
    return render_position(relative, location.line(), location.column());
}

void configure_failure_reports(bool backtraces, std::string backtrace_setting, std::string source_root,
                               std::optional<char> separator) {
    backtraces_requested.store(backtraces);
    const std::lock_guard lock(configuration_mutex);
    configuration.separator = separator;
    configuration.backtrace_setting = std::move(backtrace_setting);
    configuration.source_root = std::move(source_root);
}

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
        report += current_configuration().backtrace_setting;
        report += "=1` environment variable to display a backtrace\n";
    }
    return report;
}

void reset_backtrace_note_for_testing() { note_written = false; }

std::string_view current_thread_name() { return thread_name; }

void set_current_thread_name(std::string_view name) { thread_name = name; }

}  // namespace harness
