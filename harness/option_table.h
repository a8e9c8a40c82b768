// The harness's command-line options: one table that the parser reads and the help text
// renders.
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

}  // namespace harness
