// Golden files for a suite that checks a command-line program: where they lie, the settings that
// rewrite them from what the program did (bless mode), show a line diff below a mismatch or read
// another copy, the time limit and output bound of one run, and the checks against the files.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "harness/checks.h"
#include "harness/error.h"
#include "harness/expected.h"
#include "harness/output_redactions.h"
#include "harness/process.h"
#include "harness/settings.h"
#include "harness/source_location.h"
#include "harness/suite_hooks.h"
#include "harness/text.h"

namespace harness {

// What a suite says once about its golden files.
struct GoldenSetup {
    // The prefix of the suite's golden settings: "SORT_SUITE_" names SORT_SUITE_BLESS,
    // SORT_SUITE_DIFF and the others of golden_settings below.
    std::string settings_prefix;
    // The golden directory, unless <prefix>GOLDEN_DIR names another.
    std::filesystem::path directory;
    // Messages show a golden file below this directory relative to it, with forward slashes
    // ("tests/golden/sorted.stdout"); a file elsewhere, or any file when this is empty, whole.
    std::filesystem::path display_root;
    // Whether a byte mismatch shows the line diff while <prefix>DIFF is unset or empty.
    bool diff_by_default = false;
    // Values replaced by their placeholders in the bytes a run gave (its standard output, its
    // standard error, a file it wrote) before a golden check compares them and before bless
    // writes them: the golden files hold `%{name}`. None by default: the bytes are compared as
    // they are.
    OutputRedactions redactions;
};

// The rest of each golden setting's name after the suite's prefix. A switch is "1" (on) or "0"
// (off); unset or empty leaves its default (settings::SwitchForm::ZeroOrOne). A number follows
// parse_decimal's grammar (text.h).
namespace golden_settings {
inline constexpr std::string_view bless = "BLESS";  // rewrite golden files ("1"), or write them pending; default off
// Pending mode (<prefix>BLESS=pending) writes each would-be rewrite below this directory, a path,
// mirroring its path below the golden directory, instead of beside the file.
inline constexpr std::string_view pending_dir = "PENDING_DIR";
inline constexpr std::string_view diff = "DIFF";              // a line diff per byte mismatch
inline constexpr std::string_view golden_dir = "GOLDEN_DIR";  // another golden directory, a path
inline constexpr std::string_view timeout = "TIMEOUT";        // seconds from 0.000000001 to 1e9
inline constexpr std::string_view max_output = "MAX_OUTPUT";  // bytes kept per stream, from 1
// Bytes kept by all runs at once, across the running cases, from 1; unlimited when unset.
inline constexpr std::string_view output_budget = "OUTPUT_BUDGET";
// After a run of every case, lists ("list") or removes ("delete") the files of the golden
// directory that no case read; unset or empty: neither.
inline constexpr std::string_view unreferenced = "UNREFERENCED";
}  // namespace golden_settings

// What one run keeps of each output stream unless <prefix>MAX_OUTPUT says otherwise: 64 MiB.
inline constexpr std::size_t default_max_output = std::size_t{64} << 20;

// What a run of every case does with the files that no case read (GoldenSuite::audit_unreferenced).
enum class UnreferencedMode { Off, List, Delete };

struct GoldenSettings {
    bool bless = false;
    UnreferencedMode unreferenced = UnreferencedMode::Off;
    // Pending mode: each would-be rewrite goes to the file's pending file (pending_file()) and the
    // original stays; the check still fails. Never together with bless.
    bool pending = false;
    // Where pending files go, mirroring the relative paths; empty: beside each file.
    std::filesystem::path pending_directory;
    bool diff = false;
    // The longest one run may take, draining included; none when absent.
    std::optional<std::chrono::nanoseconds> timeout;
    // What one run keeps of each output stream; the rest is read and dropped. A setting beyond
    // what memory holds keeps SIZE_MAX / 2.
    std::size_t max_output = default_max_output;
    // What the runs of all running cases keep of their output together, until each run's result is
    // gone; none: only max_output bounds each stream.
    std::optional<std::uint64_t> output_budget;
    // The golden directory to read and bless instead of the setup's, in the form the system gave
    // it (its bytes on POSIX, its UTF-16 on Windows, text or not); empty for the setup's own.
    std::filesystem::path golden_directory;
};

// The settings when none is set: the diff as the setup has it, everything else as above.
GoldenSettings default_golden_settings(const GoldenSetup& setup);

// Reads the golden settings through `lookup`: the settings, or the error of the first invalid one
// (HarnessErrc::InvalidSetting), whose message reads such as
// `the setting SORT_SUITE_DIFF is "2", but it should be 0 or 1`.
// Every setting but the two directories, which are paths, must be text; a value that is not is
// refused before any other value is judged.
Expected<GoldenSettings> read_golden_settings(const GoldenSetup& setup, const settings::Lookup& lookup);

// Whether a run's exit code is one the program chose itself: not -1 (no exit code: a POSIX end by
// a signal), nor a Windows error status from 0xC0000000 up (a crash, Ctrl-C, an end from outside).
bool ended_on_its_own(std::int32_t exit_code);

// A run's end as an exit code the golden files and ended_on_its_own use: the code the program
// exited with, a Windows error status as its 32 bits, and -1 for an end by a signal.
std::int32_t golden_exit_code(const ExitStatus& status);

// Which streams of a run the output budget could not keep: "standard output", "standard error",
// or "standard output and standard error"; empty when none.
std::string over_budget_streams(const CommandResult& result);

class GoldenSuite;

// What a golden check compares with: the golden file and its value, read for `suite`. The value
// is absent only in bless mode, when the file is missing (`read_error` says so); the check then
// writes the file. Valid while the suite lives.
struct GoldenExitCode {
    GoldenSuite* suite = nullptr;
    std::filesystem::path file;
    std::optional<std::int32_t> value;
    std::error_code read_error;
};
struct GoldenBytes {
    GoldenSuite* suite = nullptr;
    std::filesystem::path file;
    std::optional<Bytes> value;
    std::error_code read_error;
};

// Bytes that a run gave (its standard output, a file it wrote), with the run's exit code, as
// golden_exit_code gives it: bless mode writes only what a run that ended on its own gave. Bytes that
// the suite made itself carry 0.
struct RunBytes {
    std::span<const std::uint8_t> bytes;
    std::int32_t exit_code = 0;
};

// The golden files, settings and blessed files of one suite. Make one for the whole program
// (its hooks and golden values point at it) and hand its hooks() to run_harness.
class GoldenSuite {
public:
    explicit GoldenSuite(GoldenSetup setup);
    GoldenSuite(const GoldenSuite&) = delete;
    GoldenSuite& operator=(const GoldenSuite&) = delete;

    const GoldenSetup& setup() const { return setup_; }

    // Reads the settings (read_golden_settings) and installs them; the error of an invalid one.
    Error prepare(const settings::Lookup& lookup);
    // The settings in force: default_golden_settings() until prepare() or install() has run,
    // which happens before any case thread starts.
    const GoldenSettings& settings() const { return settings_; }
    void install(const GoldenSettings& settings);
    // The budget that every run() shares, made by install() from the output budget setting; none
    // without one. For a suite that runs programs by run_command itself.
    const std::shared_ptr<OutputBudget>& output_budget() const { return output_budget_; }

    // `own` with this suite's steps added: prepare() before own.prepare (an invalid setting stops
    // the run first), and report_blessed_files() before own.finished. They point at this suite.
    SuiteHooks hooks(SuiteHooks own = {});

    // The golden directory in force: <prefix>GOLDEN_DIR's, else the setup's. Never fails.
    std::filesystem::path directory() const;
    // `file` as messages show it (GoldenSetup::display_root).
    std::string display_path(const std::filesystem::path& file) const;

    // Runs `request` (run_command) with the output bound of the settings in place of its own, and
    // their time limit when it has none. Fails only when the program cannot be started or waited
    // for. A run past its time limit stops the case at `location` with a message that names the
    // command, the limit and <prefix>TIMEOUT, followed by a line with what each stream printed until
    // then when it printed anything ("standard output until it was cut short: \"pid 7\\n\""); a stream past the bound, read to its end but not
    // kept, stops it with one that names the stream, the command, the bound and <prefix>MAX_OUTPUT;
    // and a stream that the output budget could not keep, with one that names the budget and
    // <prefix>OUTPUT_BUDGET.
    Expected<CommandResult> run(Command request, SourceLocation location = SourceLocation::current()) const;

    // The golden files `<name>.exitcode` and `<name>.stdout` and any `file_name` in the golden
    // directory, read afresh (read_exit_code_file, read_golden_file); in bless mode a missing
    // file is no failure here.
    GoldenExitCode read_exit_code(std::string_view name, SourceLocation location = SourceLocation::current());
    GoldenBytes read_stdout(std::string_view name, SourceLocation location = SourceLocation::current());
    GoldenBytes read_golden(std::string_view file_name, SourceLocation location = SourceLocation::current());

    // The run's exit code against `<name>.exitcode` (wording "exit code mismatch for <name>"),
    // its standard output against `<name>.stdout`; read and checked as by check_eq below.
    void check_exit_code(const CommandResult& run, std::string_view name,
                         SourceLocation location = SourceLocation::current());
    void check_stdout(const CommandResult& run, std::string_view name,
                      SourceLocation location = SourceLocation::current());

    // Replaces `file` with `bytes` in one step (replace_file), writes "blessed <display path>" on
    // standard error as soon as the file is in place (before an interrupt's clean-up can end the
    // run), followed by one "note: " line when the new file did not keep the old one's owner or its
    // setuid, setgid or sticky bits, and lists it among the blessed files; a file that cannot be
    // written stops the case with "Failed to write {path}: {error}", and so does a file with other
    // names (hard links), which the new file would leave behind.
    void bless(const std::filesystem::path& file, std::string_view bytes,
               SourceLocation location = SourceLocation::current());
    // Pending mode: where the would-be rewrite of `file` goes. `relative` is the file's path below
    // the directory it belongs to ('/'-separated: "sorted.stdout", "kro/help.transcript"):
    // `<file>.new` beside it, or `<pending directory>/<relative>.new`.
    std::filesystem::path pending_file(const std::filesystem::path& file, std::string_view relative) const;
    // Writes `bytes` into the pending file of `file` in one step (replace_file; its directories are
    // made), never touching `file`, and writes "pending <display path>" on standard error as soon
    // as it is in place. A pending file that is there as something other than a regular file (a
    // link, a directory) is left alone, and stops the case as a file that cannot be written does.
    void write_pending(const std::filesystem::path& file, std::string_view relative, std::string_view bytes,
                       SourceLocation location = SourceLocation::current());
    // Removes the pending file of `file` when it is a regular file: what a run that matches does
    // with a stale one in pending and bless mode.
    void remove_pending(const std::filesystem::path& file, std::string_view relative);
    // Records that a case read `file` (the golden readers above do), or a whole directory tree:
    // what the unreferenced check leaves alone. Pending mode's own writes count as read. Any thread.
    void note_referenced(const std::filesystem::path& file);
    void note_referenced_tree(const std::filesystem::path& directory);
    // Where the unreferenced check looks: every file below each root (links included, never
    // followed) for which `candidate` holds. Unset: every file below directory().
    struct ReferenceScope {
        std::vector<std::filesystem::path> roots;
        std::function<bool(const std::filesystem::path& file)> candidate;
    };
    void set_reference_scope(ReferenceScope scope);
    // The unreferenced check at the end of a run (hooks() installs it as the audit). Off: true.
    // A run that did not run every case says in one line that it does not judge, and returns true.
    // Else it writes "unreferenced <path>" on standard error for each file in scope that no case
    // read, in ascending order, and returns false when there is any; in delete mode after a run
    // whose cases all passed it removes each one that is still a regular file (never a link),
    // writes "removed <path>" instead, and returns false only for a file it could not remove. A
    // failed case may have stopped before reading its files: then delete mode lists them, says in
    // one line that it removed nothing, and returns false.
    bool audit_unreferenced(bool every_case_ran, bool passed = true);
    // The files blessed since the last call, in ascending order; any thread.
    std::vector<std::filesystem::path> take_blessed_files();
    // Takes them at the end of the run; their lines were written as each file was put in place.
    void report_blessed_files();

private:
    std::error_code missing_in_bless_mode(const std::filesystem::path& file) const;

    GoldenSetup setup_;
    GoldenSettings settings_;
    std::shared_ptr<OutputBudget> output_budget_;
    std::mutex blessed_mutex_;
    std::vector<std::filesystem::path> blessed_;
    std::mutex referenced_mutex_;
    std::set<std::filesystem::path> referenced_;
    std::vector<std::filesystem::path> referenced_trees_;
    ReferenceScope reference_scope_;
};

// The golden checks, beside the equality forms of checks.h and found by argument-dependent
// lookup. A match passes (in bless and pending mode it removes the file's stale pending file). In
// pending mode a mismatch, or a missing file, writes the value into the pending file when it is the
// program's own, and then fails as without it. The run's bytes are redacted first by the suite's
// GoldenSetup::redactions. A mismatch, or a file missing in bless mode, rewrites the file in one
// step (replace_file) in bless mode when the value is the program's own (ended_on_its_own): the
// exit code as decimal text and a line break, bytes unchanged; a file that cannot be written
// stops the case with "Failed to write {path}: {error}". Otherwise a missing file stops the case
// with "Failed to read {path}: {error}", and a mismatch with the equality form: with `wording`
// for the exit code, byte lists for bytes, followed by the line diff (line_diff.h) when the diff
// is on.
void check_eq(std::int32_t actual, const GoldenExitCode& expected, std::string_view wording,
              SourceLocation location = SourceLocation::current());
void check_eq(const RunBytes& actual, const GoldenBytes& expected, SourceLocation location = SourceLocation::current());

// The readers without bless mode. The exit code is decimal text with Unicode white space around
// it allowed. An unreadable file (or an exit code file that is not UTF-8) stops the case with
// "Failed to read {path}: {error}"; a text that is not exactly one 32-bit integer once trimmed
// stops it with the set-up form naming the parse error's kind.
std::int32_t read_exit_code_file(const std::filesystem::path& file,
                                 SourceLocation location = SourceLocation::current());
Bytes read_golden_file(const std::filesystem::path& file, SourceLocation location = SourceLocation::current());

// A duration in seconds as a failure message shows it: "30 s", "2.5 s", "0.000000001 s".
std::string seconds_text(std::chrono::nanoseconds duration);

}  // namespace harness
