// The report a failing case writes into its captured output: the thread, the position of the
// failed check, the message, and once per process a note on backtraces (or a backtrace).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "harness/settings.h"
#include "harness/source_location.h"

namespace harness {

// A source position as reports show it: the path relative to the suite's source root with the
// separator the suite asked for, then ":" line ":" column.
std::string render_position(const SourceLocation& location);
std::string render_position(std::string_view source_path, std::uint32_t line, std::uint32_t column);

// How the failure reports of a run look.
struct FailureReportSettings {
    bool backtraces = false;
    // The full name of the backtrace setting that the note names.
    std::string backtrace_setting = std::string(settings::default_prefix) + std::string(settings::backtrace);
    // The directory (ending in a separator) removed from the front of failure positions; empty
    // leaves them whole.
    std::string source_root;
    // Every '/' and '\\' of a position becomes this; none keeps the platform's own (so '/' stays '/'
    // on POSIX).
    std::optional<char> separator;
};

// The failure reports' state is the process's, because failed checks on any thread read it: the
// settings and whether the backtrace note has been written. The run loop sets it here, in one
// step, before any case runs: the settings, and the note armed again for the run's first failure
// report. Until the first call: FailureReportSettings{} with the note armed.
void configure_failure_reports(FailureReportSettings settings);
bool backtrace_requested();

// "\nthread '{name}' ({id}) panicked at {position}:\n{message}\n", followed by the backtrace
// note (only for the first failure report since configure_failure_reports) or by `backtrace` when
// one was taken.
std::string failure_report(std::string_view thread_name, std::uint64_t thread_id, std::string_view position,
                           std::string_view message, std::string_view backtrace);

// The name under which the calling thread reports failures; case threads carry their case's name.
// The text set must outlive the setting (case names live as long as the registry).
std::string_view current_thread_name();
void set_current_thread_name(std::string_view name);

}  // namespace harness
