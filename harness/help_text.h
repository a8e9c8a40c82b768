// The harness's option table and the help text made from it: rows of a 24-column option
// column and descriptions filled greedily to 54 columns.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace harness {

// Every option, in the order of the help text. The parser and the help text share it.
enum class OptionId : std::size_t {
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
    Nocapture,  // hidden alias of --no-capture
    Count,
};

inline constexpr std::size_t option_count = static_cast<std::size_t>(OptionId::Count);

struct OptionSpec {
    OptionId id;
    char short_name;              // '\0' when the option has none
    std::string_view long_name;   // without the dashes; empty when the option has none
    std::string_view placeholder; // the value's word in the help text; empty for a flag
    bool repeatable;
    bool hidden;                  // accepted, never shown in the help text
    // Source lines separated by '\n'; white space inside a line only separates words.
    std::string_view description;

    bool takes_value() const { return !placeholder.empty(); }
    // The name that messages use: the long name, or the short one when there is none.
    std::string display_name() const;
};

// The whole table, indexed by OptionId.
std::span<const OptionSpec> option_table();
const OptionSpec& option_spec(OptionId id);

// The first word of the channel phrase and the phrase itself, as messages and help show them.
inline constexpr std::string_view channel_word = "development";
inline constexpr std::string_view channel_phrase = "development compiler";

// A description filled greedily into lines of at most 54 characters (a longer word stands
// alone), joined by a line break and 24 spaces. A source line without words gives no line.
std::string fill_description(std::string_view description);

// One help row: the option column padded to 24 characters (or followed by a line break and 24
// spaces when it is longer), then the filled description. No line break at the end.
std::string help_row(const OptionSpec& option);

// The complete help text for `program_path`, ending with a line break.
std::string help_text(std::string_view program_path);

}  // namespace harness
