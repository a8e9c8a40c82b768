// A command line of a transcript run in a shell (the `shell` key or the %shell mark): its
// placeholders are replaced by their values quoted for that shell, so that a path with blanks or
// quotes stays one word.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "golden_cli/placeholders.h"

namespace golden_cli {

// How a shell reads a quoted word: POSIX sh and its kin, or cmd.exe.
enum class ShellQuoting { Posix, Cmd };

// cmd for a shell program named cmd or cmd.exe (any case, any directory); POSIX for any other.
ShellQuoting quoting_of(std::string_view shell_program);

// `value` as one word: POSIX in single quotes, each `'` written '\''; cmd in double quotes, each `"`
// doubled.
std::string shell_quoted(std::string_view value, ShellQuoting quoting);

// `script` with each %{home}, %{cases} and %{program} (when there is one) replaced by its value,
// quoted. A placeholder belongs outside the script's own quotes.
std::string substitute_for_shell(std::string_view script, const PlaceholderValues& values, ShellQuoting quoting);

// The argument vector that runs the command line `script` in `shell` (its program, then its own
// words, such as sh -c or cmd /c): the shell's words, then the line as one argument, its
// placeholders quoted for that shell's program.
std::vector<std::string> shell_arguments(std::span<const std::string> shell, std::string_view script,
                                         const PlaceholderValues& values);

}  // namespace golden_cli
