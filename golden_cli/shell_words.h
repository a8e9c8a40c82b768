// The words of a command line of a transcript, split as a POSIX shell splits them (XCU 2.2 Quoting,
// 2.3 Token Recognition) but never run through a shell: quotes and backslashes are removed, and
// whatever a shell would expand, substitute or redirect is refused instead of silently passed on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/expected.h"

namespace golden_cli {

// Blanks (space, tab) separate words. `'...'` keeps every byte as it is. `"..."` keeps every byte but
// a `\` before `"`, `\`, `$` or a backquote, which stands for that character; an unescaped `$` or
// backquote in it is refused, since a shell would expand it there. Outside quotes a `\` keeps the
// next byte, and `|`, `&`, `;`, `<`, `>`, `(`, `)`, `$` and a backquote are refused, as are `#` and `~`
// at the start of a word (a comment and the home directory to a shell). `*`, `?` and `[` are plain.
//
// Leading words `NAME=value` whose name and `=` are unquoted (NAME: a letter or `_`, then letters,
// digits or `_`) are environment assignments; at least one word, the program, must follow them.
struct CommandWords {
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<std::string> words;  // the program and its arguments
};

// The words, or where the line cannot be split: the error's place is the byte offset into the line
// (line 0), and its message says what was expected there.
harness::Expected<CommandWords> split_command(std::string_view line);

}  // namespace golden_cli
