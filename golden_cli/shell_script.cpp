/*
 * Rewrites a transcript command line for a shell. The quoting style is picked from the shell
 * program's file name, and each placeholder is replaced by its value quoted as one word in that
 * style. shell_arguments appends the rewritten line after the shell's own words, chaining
 * quoting_of, substitute_for_shell and shell_quoted.
 */
#include "golden_cli/shell_script.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include "harness/path_text.h"

namespace golden_cli {

ShellQuoting quoting_of(std::string_view shell_program) {
    const std::size_t slash = shell_program.find_last_of("/\\");
    std::string name(slash == std::string_view::npos ? shell_program : shell_program.substr(slash + 1));
    // The unsigned char parameter keeps std::tolower from receiving a negative value.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name == "cmd" || name == "cmd.exe" ? ShellQuoting::Cmd : ShellQuoting::Posix;
}

std::string shell_quoted(std::string_view value, ShellQuoting quoting) {
    const char quote = quoting == ShellQuoting::Posix ? '\'' : '"';
    std::string quoted(1, quote);
    for (const char c : value) {
        if (c == quote) {
            // In POSIX form, a quote ends the quoted part, an escaped quote follows, and a new
            // quoted part opens, so it'd becomes 'it'\''d'. In cmd form the quote is doubled, so
            // a"b becomes "a""b".
            quoted += quoting == ShellQuoting::Posix ? "'\\''" : "\"\"";
        } else {
            quoted += c;
        }
    }
    quoted += quote;
    return quoted;
}

std::string substitute_for_shell(std::string_view script, const PlaceholderValues& values, ShellQuoting quoting) {
    std::vector<std::pair<std::string_view, std::string>> replacements = {
        {home_placeholder, shell_quoted(harness::utf8_of(values.home), quoting)},
        {cases_placeholder, shell_quoted(harness::utf8_of(values.cases), quoting)},
    };
    // Without a program, %{program} is left in the script as written.
    if (values.program)
        replacements.emplace_back(program_placeholder, shell_quoted(harness::utf8_of(*values.program), quoting));
    std::string result;
    std::size_t at = 0;
    // Each byte is tried against every placeholder in turn. Inserted values are never rescanned,
    // so a value that contains a placeholder stays as it is.
    while (at < script.size()) {
        bool replaced = false;
        for (const auto& [placeholder, value] : replacements) {
            if (script.substr(at, placeholder.size()) == placeholder) {
                result += value;
                at += placeholder.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) result += script[at++];
    }
    return result;
}

std::vector<std::string> shell_arguments(std::span<const std::string> shell, std::string_view script,
                                         const PlaceholderValues& values) {
    std::vector<std::string> arguments(shell.begin(), shell.end());
    // With no shell words at all, POSIX quoting is used.
    const ShellQuoting quoting = arguments.empty() ? ShellQuoting::Posix : quoting_of(arguments.front());
    arguments.push_back(substitute_for_shell(script, values, quoting));
    return arguments;
}

}  // namespace golden_cli
