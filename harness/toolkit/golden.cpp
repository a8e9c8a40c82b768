#include "harness/golden.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "harness/checks.h"
#include "harness/error.h"
#include "harness/file_io.h"
#include "harness/line_diff.h"

namespace harness {
namespace {

// The longest time limit: about 31 years. A deadline is the start of a run on the monotonic clock
// plus the limit, in nanoseconds of 64 bits; this keeps it far from their end.
constexpr std::uint64_t most_seconds = 1'000'000'000;

// A number of seconds (parse_decimal) from 1 ns to most_seconds; digits past the ninth of the
// fraction add nothing.
std::optional<std::chrono::nanoseconds> read_seconds(std::string_view value) {
    const auto number = parse_decimal(value);
    if (!number || number->whole > most_seconds) return std::nullopt;
    std::int64_t nanoseconds = static_cast<std::int64_t>(number->whole) * 1'000'000'000;
    std::int64_t scale = 100'000'000;
    for (std::size_t at = 0; at < number->fraction.size() && at < 9; ++at) {
        nanoseconds += (number->fraction[at] - '0') * scale;
        scale /= 10;
    }
    if (nanoseconds <= 0 || nanoseconds > static_cast<std::int64_t>(most_seconds) * 1'000'000'000) {
        return std::nullopt;
    }
    return std::chrono::nanoseconds(nanoseconds);
}

// More than any memory holds: a larger bound keeps everything all the same.
constexpr std::uint64_t most_output = SIZE_MAX / 2;

[[noreturn]] void fail_to_read(const std::filesystem::path& path, std::error_code error, SourceLocation location) {
    fail("Failed to read " + utf8_of(path) + ": " + render_error_plain(error), location);
}

std::filesystem::path named_file(const std::filesystem::path& directory, std::string_view name,
                                 std::string_view extension) {
    return directory / path_from_utf8(std::string(name) + std::string(extension));
}

// The line that says what a blessed file did not keep of the one it replaced, e.g.
// "note: out.bin was blessed without its setuid bit", or "note: out.bin was blessed with this
// user's owner or group instead of its own, and its mode otherwise: Operation not permitted (os
// error 1)"; both in one line when it kept neither, and empty when it kept all.
std::string bless_note(const std::string& display, const ReplaceNotes& notes) {
    std::vector<std::string> bits;
    if (notes.dropped_mode_bits & 04000) bits.emplace_back("setuid");
    if (notes.dropped_mode_bits & 02000) bits.emplace_back("setgid");
    if (notes.dropped_mode_bits & 01000) bits.emplace_back("sticky");
    if (bits.empty() && !notes.owner_error) return {};
    std::string line = "note: " + display + " was blessed";
    if (!bits.empty()) {
        line += " without its ";
        for (std::size_t at = 0; at < bits.size(); ++at) {
            if (at > 0) line += at + 1 == bits.size() ? " and " : ", ";
            line += bits[at];
        }
        line += bits.size() == 1 ? " bit" : " bits";
        if (notes.owner_error) line += ", and";
    }
    if (notes.owner_error) {
        line += " with this user's owner or group instead of its own, and its mode otherwise: " +
                render_error_plain(notes.owner_error);
    }
    return line + "\n";
}

// What a run ended by its time limit printed until then, a line per stream that holds bytes (none
// when it printed nothing): often the whole clue to a hang. Each stream is kept within the output
// bound, as always.
std::string cut_short_output(const CommandResult& result) {
    std::string text;
    const auto add = [&](std::string_view stream, const Bytes& bytes, bool kept) {
        if (!kept || bytes.empty()) return;
        text += "\n" + std::string(stream) + " until it was cut short: " + quoted_bytes(as_chars(bytes));
    };
    add("standard output", result.stdout_bytes, !result.stdout_over_limit && !result.stdout_over_budget);
    add("standard error", result.stderr_bytes, !result.stderr_over_limit && !result.stderr_over_budget);
    return text;
}

}  // namespace

namespace {

// `file` below the suite's golden directory, '/'-separated; its name alone when it lies elsewhere.
std::string relative_in(const GoldenSuite& suite, const std::filesystem::path& file) {
    const std::filesystem::path relative = file.lexically_relative(suite.directory());
    const std::filesystem::path chosen = relative.empty() || *relative.begin() == ".." ? file.filename() : relative;
    const std::u8string text = chosen.generic_u8string();
    return std::string(text.begin(), text.end());
}

// A file that matches has no use for a pending file any more, in the modes that write them.
void forget_pending(GoldenSuite& suite, const std::filesystem::path& file) {
    if (suite.settings().pending || suite.settings().bless) suite.remove_pending(file, relative_in(suite, file));
}

}  // namespace

GoldenSettings default_golden_settings(const GoldenSetup& setup) {
    GoldenSettings settings;
    settings.diff = setup.diff_by_default;
    return settings;
}

namespace {

// The golden settings' readers: each reads one setting's value, under its full name, into the
// settings, which hold the defaults and the values of the rows before it; an error refuses it.
using ReadGolden = Error (*)(const std::string& name, const SettingValue& value, GoldenSettings& settings);

// "pending" is the third value of the bless switch.
Error read_bless(const std::string& name, const SettingValue& value, GoldenSettings& settings) {
    if (value && *value == "pending") {
        settings.pending = true;
        return Error::success();
    }
    const Expected<bool> on = settings::read_switch(name, value, settings.bless);
    if (!on) return on.error();
    settings.bless = *on;
    return Error::success();
}

Error read_diff(const std::string& name, const SettingValue& value, GoldenSettings& settings) {
    const Expected<bool> on = settings::read_switch(name, value, settings.diff);
    if (!on) return on.error();
    settings.diff = *on;
    return Error::success();
}

Error read_timeout(const std::string& name, const SettingValue& value, GoldenSettings& settings) {
    if (!value) return Error::success();
    const auto limit = read_seconds(*value);
    if (!limit) {
        return settings::invalid_setting(
            name, value,
            "a number of seconds from 0.000000001 to " + std::to_string(most_seconds) + ", such as 30 or 2.5");
    }
    settings.timeout = *limit;
    return Error::success();
}

// A whole number of bytes from 1, or the error that names the setting.
Expected<std::uint64_t> read_bytes(const std::string& name, const SettingValue& value) {
    const auto bytes = parse_u64(*value);
    if (!bytes || *bytes == 0) {
        return settings::invalid_setting(name, value,
                                         "a whole number of bytes from 1 to " + std::to_string(UINT64_MAX));
    }
    return *bytes;
}

Error read_max_output(const std::string& name, const SettingValue& value, GoldenSettings& settings) {
    if (!value) return Error::success();
    const auto bytes = read_bytes(name, value);
    if (!bytes) return bytes.error();
    settings.max_output = static_cast<std::size_t>(std::min(*bytes, most_output));
    return Error::success();
}

Error read_output_budget(const std::string& name, const SettingValue& value, GoldenSettings& settings) {
    if (!value) return Error::success();
    const auto bytes = read_bytes(name, value);
    if (!bytes) return bytes.error();
    settings.output_budget = *bytes;
    return Error::success();
}

// Unset or empty: neither.
Error read_unreferenced(const std::string& name, const SettingValue& value, GoldenSettings& settings) {
    if (!value || value->empty()) return Error::success();
    if (*value == "list") {
        settings.unreferenced = UnreferencedMode::List;
    } else if (*value == "delete") {
        settings.unreferenced = UnreferencedMode::Delete;
    } else {
        return settings::invalid_setting(name, value, "list or delete");
    }
    return Error::success();
}

// The directories are paths: used as the system gave them, text or not.
Error read_golden_dir(const std::string&, const SettingValue& value, GoldenSettings& settings) {
    settings.golden_directory = value.path();
    return Error::success();
}

Error read_pending_dir(const std::string&, const SettingValue& value, GoldenSettings& settings) {
    settings.pending_directory = value.path();
    return Error::success();
}

struct GoldenRow {
    std::string_view rest;  // the rest of the name after the suite's prefix (golden_settings)
    ReadGolden read;
    // Whether a value that is not text is refused; a path takes it as it is.
    bool text_only = true;
};

// Read in this order, after every text-only value has been found to be text.
constexpr GoldenRow golden_rows[] = {
    {.rest = golden_settings::bless, .read = read_bless},
    {.rest = golden_settings::diff, .read = read_diff},
    {.rest = golden_settings::timeout, .read = read_timeout},
    {.rest = golden_settings::max_output, .read = read_max_output},
    {.rest = golden_settings::output_budget, .read = read_output_budget},
    {.rest = golden_settings::unreferenced, .read = read_unreferenced},
    {.rest = golden_settings::golden_dir, .read = read_golden_dir, .text_only = false},
    {.rest = golden_settings::pending_dir, .read = read_pending_dir, .text_only = false},
};

}  // namespace

Expected<GoldenSettings> read_golden_settings(const GoldenSetup& setup, const settings::Lookup& lookup) {
    GoldenSettings settings = default_golden_settings(setup);
    const auto name = [&](const GoldenRow& row) { return setup.settings_prefix + std::string(row.rest); };
    for (const GoldenRow& row : golden_rows) {
        if (!row.text_only) continue;
        if (const SettingValue value = lookup(name(row)); value.is_not_text()) {
            return settings::not_text_setting(name(row), value);
        }
    }
    for (const GoldenRow& row : golden_rows) {
        if (Error error = row.read(name(row), lookup(name(row)), settings)) return error;
    }
    return settings;
}

std::string over_budget_streams(const CommandResult& result) {
    if (result.stdout_over_budget && result.stderr_over_budget) return "standard output and standard error";
    if (result.stdout_over_budget) return "standard output";
    if (result.stderr_over_budget) return "standard error";
    return {};
}

// Not -1: a POSIX run that ended by a signal has no exit code. Nor a Windows error status,
// 0xC0000000 and above (a crash such as 0xC0000005, an end by Ctrl-C, 0xC000013A): Windows gives
// every ended process an exit code, and these say the program did not end on its own. POSIX exit
// codes (0 to 255) never come near them.
bool ended_on_its_own(std::int32_t exit_code) {
    return exit_code != -1 && static_cast<std::uint32_t>(exit_code) < 0xC0000000u;
}

std::int32_t golden_exit_code(const ExitStatus& status) {
    return status.kind() == ExitStatus::Kind::Signalled ? -1 : status.code();
}

GoldenSuite::GoldenSuite(GoldenSetup setup) : setup_(std::move(setup)), settings_(default_golden_settings(setup_)) {}

void GoldenSuite::install(const GoldenSettings& settings) {
    settings_ = settings;
    output_budget_ = settings.output_budget ? std::make_shared<OutputBudget>(*settings.output_budget) : nullptr;
}

Error GoldenSuite::prepare(const settings::Lookup& lookup) {
    auto read = read_golden_settings(setup_, lookup);
    if (!read) return read.error();
    install(*read);
    return Error::success();
}

SuiteHooks GoldenSuite::hooks(SuiteHooks own) {
    SuiteHooks hooks = std::move(own);
    hooks.prepare = [this, then = std::move(hooks.prepare)](const settings::Lookup& lookup) {
        if (Error error = prepare(lookup)) return error;
        return then ? then(lookup) : Error::success();
    };
    hooks.finished = [this, then = std::move(hooks.finished)] {
        report_blessed_files();
        if (then) then();
    };
    hooks.audit = [this, then = std::move(hooks.audit)](bool every_case_ran, bool passed) {
        const bool own = then ? then(every_case_ran, passed) : true;
        return audit_unreferenced(every_case_ran, passed) && own;
    };
    return hooks;
}

std::filesystem::path GoldenSuite::directory() const {
    if (!settings_.golden_directory.empty()) return settings_.golden_directory;
    return setup_.directory;
}

std::string GoldenSuite::display_path(const std::filesystem::path& file) const {
    if (setup_.display_root.empty()) return utf8_of(file);
    const std::filesystem::path relative = file.lexically_relative(setup_.display_root);
    if (relative.empty() || *relative.begin() == "..") return utf8_of(file);
    const std::u8string text = relative.generic_u8string();
    return std::string(text.begin(), text.end());
}

Expected<CommandResult> GoldenSuite::run(Command request, SourceLocation location) const {
    request.output_limit = settings_.max_output;
    request.output_budget = output_budget_;
    if (!request.time_limit) request.time_limit = settings_.timeout;
    auto result = run_command(request);
    if (!result) return result.error();
    if (result->timed_out) {
        fail(command_text(request.arguments) + " did not finish within the time limit of " +
                 seconds_text(request.time_limit.value_or(std::chrono::nanoseconds{0})) + " (" +
                 setup_.settings_prefix + std::string(golden_settings::timeout) +
                 "); it was ended with every process it started" + cut_short_output(*result),
             location);
    }
    if (result->stdout_over_limit || result->stderr_over_limit) {
        const std::string streams = result->stdout_over_limit && result->stderr_over_limit
                                        ? "standard output and standard error"
                                    : result->stdout_over_limit ? "standard output"
                                                                : "standard error";
        fail(streams + " of `" + command_text(request.arguments) + "` passed the bound of " +
                 std::to_string(request.output_limit) + " bytes per stream (" + setup_.settings_prefix +
                 std::string(golden_settings::max_output) + "); it was read to its end but not kept",
             location);
    }
    if (result->stdout_over_budget || result->stderr_over_budget) {
        fail(over_budget_streams(*result) + " of `" + command_text(request.arguments) +
                 "` passed the output budget of " + std::to_string(output_budget_->limit()) +
                 " bytes that the runs of all running cases share (" + setup_.settings_prefix +
                 std::string(golden_settings::output_budget) + "); it was read to its end but not kept",
             location);
    }
    return result;
}

// In bless mode a missing golden file is what the check will write, not a failure: the error of
// reading it then, else none.
std::error_code GoldenSuite::missing_in_bless_mode(const std::filesystem::path& file) const {
    if (!settings_.bless && !settings_.pending) return {};
    const auto bytes = read_file(file);
    std::error_code status_error;
    const auto status = std::filesystem::symlink_status(file, status_error);
    if (bytes || status.type() != std::filesystem::file_type::not_found) return {};
    return bytes.error().code();
}

GoldenExitCode GoldenSuite::read_exit_code(std::string_view name, SourceLocation location) {
    GoldenExitCode expected{this, named_file(directory(), name, ".exitcode"), std::nullopt, {}};
    note_referenced(expected.file);
    expected.read_error = missing_in_bless_mode(expected.file);
    if (!expected.read_error) expected.value = read_exit_code_file(expected.file, location);
    return expected;
}

GoldenBytes GoldenSuite::read_stdout(std::string_view name, SourceLocation location) {
    return read_golden(std::string(name) + ".stdout", location);
}

GoldenBytes GoldenSuite::read_golden(std::string_view file_name, SourceLocation location) {
    GoldenBytes expected{this, named_file(directory(), file_name, ""), std::nullopt, {}};
    note_referenced(expected.file);
    expected.read_error = missing_in_bless_mode(expected.file);
    if (!expected.read_error) expected.value = read_golden_file(expected.file, location);
    return expected;
}

void GoldenSuite::check_exit_code(const CommandResult& run, std::string_view name, SourceLocation location) {
    const GoldenExitCode expected = read_exit_code(name, location);
    const std::string wording = "exit code mismatch for " + std::string(name);
    // A program that did not end on its own has no exit code to compare: the failure says how it
    // ended ("killed by signal 9 (SIGKILL)") beside the expected "exited with 0".
    if (!run.status.exited() && expected.value) {
        check_eq(run.status, ExitStatus::exited(*expected.value), wording, location);
    }
    check_eq(golden_exit_code(run.status), expected, wording, location);
}

void GoldenSuite::check_stdout(const CommandResult& run, std::string_view name, SourceLocation location) {
    check_eq(RunBytes{run.stdout_bytes, golden_exit_code(run.status)}, read_stdout(name, location), location);
}

void GoldenSuite::bless(const std::filesystem::path& file, std::string_view bytes, SourceLocation location) {
    // Named as soon as it is in place, before an interrupt's clean-up can begin: a run cut short
    // names every file it rewrote.
    ReplaceNotes notes;
    const auto in_place = [&] {
        const std::string line = "blessed " + display_path(file) + "\n" + bless_note(display_path(file), notes);
        const std::lock_guard lock(blessed_mutex_);
        // A file that several cases bless (the blocks of one Markdown file) is named once.
        if (std::find(blessed_.begin(), blessed_.end(), file) != blessed_.end()) return;
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        blessed_.push_back(file);
    };
    if (const auto error = replace_file(file, bytes, ReplaceOptions{.refuse_hard_links = true}, &notes, in_place)) {
        fail("Failed to write " + utf8_of(file) + ": " + render_error_plain(error), location);
    }
}

std::filesystem::path GoldenSuite::pending_file(const std::filesystem::path& file, std::string_view relative) const {
    if (settings_.pending_directory.empty()) {
        std::filesystem::path beside = file;
        beside += ".new";
        return beside;
    }
    std::filesystem::path mirrored = settings_.pending_directory / path_from_utf8(std::string(relative));
    mirrored += ".new";
    return mirrored;
}

void GoldenSuite::write_pending(const std::filesystem::path& file, std::string_view relative, std::string_view bytes,
                                SourceLocation location) {
    const std::filesystem::path target = pending_file(file, relative);
    note_referenced(target);
    std::error_code error;
    const auto status = std::filesystem::symlink_status(target, error);
    if (status.type() != std::filesystem::file_type::not_found &&
        status.type() != std::filesystem::file_type::regular) {
        fail("Failed to write " + utf8_of(target) + ": it is there and is not a regular file", location);
    }
    if (!settings_.pending_directory.empty()) {
        if (const auto made = make_directories(target.parent_path())) {
            fail("Failed to write " + utf8_of(target) + ": " + render_error_plain(made), location);
        }
    }
    const std::string line = "pending " + display_path(target) + "\n";
    const auto in_place = [&] {
        const std::lock_guard lock(blessed_mutex_);
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    };
    if (const auto written = replace_file(target, bytes, in_place)) {
        fail("Failed to write " + utf8_of(target) + ": " + render_error_plain(written), location);
    }
}

void GoldenSuite::remove_pending(const std::filesystem::path& file, std::string_view relative) {
    const std::filesystem::path target = pending_file(file, relative);
    std::error_code error;
    if (std::filesystem::symlink_status(target, error).type() == std::filesystem::file_type::regular) {
        std::filesystem::remove(target, error);
    }
}

std::vector<std::filesystem::path> GoldenSuite::take_blessed_files() {
    std::vector<std::filesystem::path> files;
    {
        const std::lock_guard lock(blessed_mutex_);
        files.swap(blessed_);
    }
    std::sort(files.begin(), files.end());
    // A file that holds several cases (the blocks of a Markdown file) is named once.
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

void GoldenSuite::report_blessed_files() {
    (void)take_blessed_files();
    std::fflush(stderr);
}

void check_eq(std::int32_t actual, const GoldenExitCode& expected, std::string_view wording, SourceLocation location) {
    GoldenSuite& suite = *expected.suite;
    if (expected.value && actual == *expected.value) {
        forget_pending(suite, expected.file);
        return;
    }
    if (suite.settings().pending && ended_on_its_own(actual)) {
        suite.write_pending(expected.file, relative_in(suite, expected.file), std::to_string(actual) + "\n", location);
    }
    if (suite.settings().bless && ended_on_its_own(actual)) {
        // Decimal text and a line break, as the reader reads it back.
        suite.bless(expected.file, std::to_string(actual) + "\n", location);
        forget_pending(suite, expected.file);
        return;
    }
    if (!expected.value) fail_to_read(expected.file, expected.read_error, location);
    check_eq(actual, *expected.value, wording, location);
}

void check_eq(const RunBytes& actual, const GoldenBytes& expected, SourceLocation location) {
    GoldenSuite& suite = *expected.suite;
    const OutputRedactions& redactions = suite.setup().redactions;
    // Redacted bytes, when the suite has redactions; the run's own otherwise.
    const std::string redacted = redactions.empty() ? std::string() : redactions.apply(as_chars(actual.bytes));
    const Bytes redacted_bytes(redacted.begin(), redacted.end());
    const std::span<const std::uint8_t> shown = redactions.empty() ? actual.bytes : std::span(redacted_bytes);
    const std::string_view bytes = as_chars(shown);
    if (expected.value && bytes == as_chars(*expected.value)) {
        forget_pending(suite, expected.file);
        return;
    }
    if (suite.settings().pending && ended_on_its_own(actual.exit_code)) {
        suite.write_pending(expected.file, relative_in(suite, expected.file), bytes, location);
    }
    if (suite.settings().bless && ended_on_its_own(actual.exit_code)) {
        suite.bless(expected.file, bytes, location);
        forget_pending(suite, expected.file);
        return;
    }
    if (!expected.value) fail_to_read(expected.file, expected.read_error, location);
    std::string message =
        detail::equality_message(std::nullopt, detail::DebugText{{}, shown}, detail::debug_text(*expected.value));
    if (suite.settings().diff) {
        message += '\n';
        message += line_diff(as_chars(*expected.value), bytes, suite.display_path(expected.file));
    }
    fail(std::move(message), location);
}

std::int32_t read_exit_code_file(const std::filesystem::path& file, SourceLocation location) {
    const Bytes bytes = read_golden_file(file, location);
    const std::string_view text = as_chars(bytes);
    if (!is_valid_utf8(text)) fail_to_read(file, make_error_code(HarnessErrc::InvalidUtf8), location);
    return expect_ok(parse_i32(trim_unicode_whitespace(text)), location);
}

Bytes read_golden_file(const std::filesystem::path& file, SourceLocation location) {
    auto bytes = read_file(file);
    if (!bytes) fail_to_read(file, bytes.error().code(), location);
    return std::move(bytes).value();
}

std::string seconds_text(std::chrono::nanoseconds duration) {
    constexpr std::int64_t per_second = 1'000'000'000;
    const std::int64_t count = duration.count();
    std::string text = std::to_string(count / per_second);
    if (std::int64_t fraction = count % per_second; fraction != 0) {
        std::string digits = std::to_string(fraction);
        digits.insert(0, 9 - digits.size(), '0');
        digits.erase(digits.find_last_not_of('0') + 1);
        text += '.' + digits;
    }
    return text + " s";
}

}  // namespace harness
