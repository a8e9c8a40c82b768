// The placeholders of a transcript, %{home}, %{cases} and %{program}: replaced by their values in
// what a command is given, and put back in place of their values in what it prints, so that a
// transcript reads the same wherever the case runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "golden_cli/redactions.h"

namespace golden_cli {

inline constexpr std::string_view home_placeholder = "%{home}";
inline constexpr std::string_view cases_placeholder = "%{cases}";
inline constexpr std::string_view program_placeholder = "%{program}";
inline constexpr std::string_view exe_placeholder = "%{exe}";

// How what a command prints is made the same on every platform, besides the redactions: the keys
// normalise.* of golden_cli.toml.
struct Normalisation {
    // Each CR before a LF is removed, before the redactions see the text.
    bool crlf = false;
    // Where a path placeholder is followed by `\`, each `\` of the rest of that path (up to a
    // blank, a quote or a control byte) becomes `/`: %{home}\sub\f.txt is %{home}/sub/f.txt.
    bool separators = true;
    // The program's file name as a word, with or without .exe, is written <name>%{exe}, and
    // %{exe} in what a command is given is the platform's suffix ("" or ".exe").
    bool exe = false;
};

// The values of one case, absolute paths.
struct PlaceholderValues {
    std::filesystem::path home;                    // the case's temporary home
    std::filesystem::path cases;                   // the directory that holds the transcript
    std::optional<std::filesystem::path> program;  // the program under test; none when not given
};

class Placeholders {
public:
    // `suite` holds the redactions of the suite (its patterns and secrets); they follow the three
    // paths, which are the first entries of the same set.
    explicit Placeholders(const PlaceholderValues& values, const RedactionSet& suite = {},
                          const Normalisation& normalisation = {});

    // `text` with every placeholder replaced by its value's UTF-8 text; %{program} stays as written
    // when there is no program under test, and so does any other `%{...}`.
    std::string substitute(std::string_view text) const;

    // `script` with %{exe} replaced by the platform's suffix when the Normalisation says so, for a
    // shell's command line, whose paths substitute_for_shell quotes (the suffix needs no quoting).
    std::string substitute_exe(std::string_view script) const;

    // `output` with every occurrence of a value replaced by its placeholder, and every match of
    // the suite's redactions by theirs, by the rules of RedactionSet: scanning once from the front,
    // the longest match at each place, never a part of a word. A path is matched in each of the
    // forms a program may print it in: as given, with its links resolved (a home below a linked
    // temporary directory), and with '/' separators (Windows). Then the Normalisation's steps.
    std::string normalise(std::string_view output) const;

    // `text` with the values of the suite's secrets hidden, for what the reports print.
    std::string mask(std::string_view text) const { return redactions_.mask(text); }

private:
    std::vector<std::pair<std::string, std::string_view>> substitutions_;  // value, placeholder
    RedactionSet redactions_;
    Normalisation normalisation_;
};

}  // namespace golden_cli
