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

// Set by the run loop before any case runs: whether failures take backtraces, the full name of
// the backtrace setting that the note names, and the directory (ending in a separator) removed
// from the front of failure positions; an empty root leaves them whole. Every '/' and '\\' of a
// position becomes `separator`; none keeps the platform's own (so '/' stays '/' on POSIX). Until
// then: no backtraces, GOLDEN_TEST_BACKTRACE, no root, the platform's separator.
void configure_failure_reports(bool backtraces, std::string backtrace_setting, std::string source_root,
                               std::optional<char> separator);
bool backtrace_requested();

// "\nthread '{name}' ({id}) panicked at {position}:\n{message}\n", followed by the backtrace
// note (only for the first failure report of the process) or by `backtrace` when one was taken.
std::string failure_report(std::string_view thread_name, std::uint64_t thread_id,
                           std::string_view position, std::string_view message,
                           std::string_view backtrace);

// Lets the next failure report carry the note again; for tests of the note itself.
void reset_backtrace_note_for_testing();

// The name under which the calling thread reports failures; case threads carry their case's name.
// The text set must outlive the setting (case names live as long as the registry).
std::string_view current_thread_name();
void set_current_thread_name(std::string_view name);

}  // namespace harness
