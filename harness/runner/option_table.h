// The harness's options and settings, one row each: the names the command line accepts, the help,
// the gate, the settings read under the suite's prefix, and the readers that turn what was given
// into the run's configuration. The parser, the help text and the run loop all read these rows.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harness/error.h"
#include "harness/settings.h"
#include "runner/run_options.h"

namespace harness {

// Every row, in table order: first the settings that no option names, then the options in the
// order of the help text.
enum class OptionId : std::size_t {
    Backtrace,    // setting only
    Shard,        // setting only
    RunnerFiles,  // setting only
    MinStack,     // setting only
    IncludeIgnored,
    Ignored,
    ForceRunInProcess,
    ExcludeShouldFail,
    Test,
    Bench,
    List,
    FailFast,
    Help,
    Logfile,
    NoCapture,
    TestThreads,
    Skip,
    Quiet,
    Exact,
    Color,
    Format,
    ShowOutput,
    Unstable,  // -Z
    ReportTime,
    EnsureTime,
    Shuffle,
    ShuffleSeed,
    NocaptureAlias,  // --nocapture, the hidden alias of --no-capture
    Count,
};

inline constexpr std::size_t option_count = static_cast<std::size_t>(OptionId::Count);

// When a row's settings are read: with the command line, where an invalid one is a command-line
// error and stops before the warnings; or when a run or a listing starts.
enum class SettingsRead { WithCommandLine, AtRunStart };

// When the command line accepts an option.
enum class Gate {
    Open,
    // Refused unless -Z unstable-options is on; the row's settings are read only then.
    Unstable,
};

// The values of each row's occurrences on the command line (empty texts for flags), and the free
// arguments.
struct Occurrences {
    std::array<std::vector<std::string>, option_count> values;
    std::vector<std::string> free;

    const std::vector<std::string>& of(OptionId id) const { return values[static_cast<std::size_t>(id)]; }
    bool given(OptionId id) const { return !of(id).empty(); }
    std::optional<std::string> value(OptionId id) const {
        if (!given(id)) return std::nullopt;
        return of(id).front();
    }
};

// What a row's command-line reader sees: every row's occurrences, whether the unstable switch is
// on, and the settings.
struct OptionRow;

struct CommandLineReading {
    const Occurrences& given;
    bool unstable;
    const settings::Source& environment;

    // The row's setting `at` (its index in the row's settings); unset while the row's gate is closed.
    SettingValue setting(const OptionRow& row, std::size_t at = 0) const;
};

// Reads the row's occurrences, and the settings read with the command line, into the options; a
// returned error is the command-line error. parse_command_line (command_line.h) reads each row
// once: first the rows that read settings with the command line, then the others, each in table
// order.
using ReadOption = Error (*)(const OptionRow& row, const CommandLineReading& reading, RunOptions& options);
// Reads the row's settings when a run or a listing starts, after the command line; the
// configuration holds the command line's options. A returned error stops the run.
using ReadSetting = Error (*)(const OptionRow& row, const settings::Source& environment,
                              RunConfiguration& configuration);

// A row names only what differs from these defaults: a flag without a value, given at most once,
// shown in the help text, open, with no setting and no reader.
struct OptionRow {
    OptionId id;
    char short_name = '\0';          // '\0' when the option has none
    std::string_view long_name{};    // without the dashes; empty when the option has none
    std::string_view placeholder{};  // the value's word in the help text; empty for a flag
    bool repeatable = false;
    bool hidden = false;  // accepted, never shown in the help text
    Gate gate = Gate::Open;
    // Source lines separated by '\n'; white space inside a line only separates words.
    std::string_view description{};
    // Written to standard output before the run when the option is given, as it stands.
    std::string_view warning{};
    // The settings the row reads, each by the rest of its name under the suite's prefix, and when.
    std::span<const std::string_view> settings{};
    SettingsRead settings_read = SettingsRead::WithCommandLine;
    // None: the row changes no option by itself (another row may read its occurrences).
    ReadOption read_option = nullptr;
    ReadSetting read_setting = nullptr;  // none: the row reads nothing when the run starts

    // Whether the command line names it at all; a row without names is a setting only.
    bool is_option() const { return short_name != '\0' || !long_name.empty(); }
    bool takes_value() const { return !placeholder.empty(); }
    // The name that messages use: the long name, or the short one when there is none.
    std::string display_name() const;
};

// The whole table, indexed by OptionId.
std::span<const OptionRow> option_table();
const OptionRow& option_row(OptionId id);

// The first word of the channel phrase and the phrase itself, as messages and help show them.
inline constexpr std::string_view channel_word = "development";
inline constexpr std::string_view channel_phrase = "development compiler";

// An error of the command line (HarnessErrc::InvalidArgument) with its message.
Error argument_error(std::string message);

// The refusal of a gated option, or of a gated value (kind "format"), with the switch off.
Error gated_error(std::string_view name, std::string_view kind);

}  // namespace harness
