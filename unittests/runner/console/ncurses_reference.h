// What the system's ncurses library makes of compiled terminal descriptions: the reference that
// our decoder and expansion are compared with. Kept apart so that <term.h> and its macros reach
// no other file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ncurses_reference {

struct Entry {
    std::string names;  // "primary|alias|description"
    std::set<std::string> booleans;
    std::map<std::string, std::int32_t> numbers;
    std::map<std::string, std::string> strings;
};

// The standard capabilities of one file as ncurses reads it (no database search); none when
// ncurses refuses the file.
std::optional<Entry> read_file(const std::string& path);

// tiparm with nine number parameters, the first `parameter` and the rest 0. ncurses expands
// leniently: a stack underflow pops 0 (it only counts it) and an unknown % sequence is dropped.
// `lenient` tells whether it had to do either.
struct Expansion {
    std::optional<std::string> text;  // none when tiparm gave up
    bool lenient = false;
};
Expansion expand(const std::string& capability, int parameter);

// What tputs writes for `text` (as tput writes an expanded capability): the padding
// requests taken out, with no terminal set up, so that no pad character is needed.
std::string put(const std::string& text);

// setupterm for a terminal name in ncurses' own database search; tigetnum/tigetstr of the
// capabilities the console uses. None when setupterm refuses the terminal.
struct Loaded {
    int colors;                                  // -1 absent
    std::map<std::string, std::string> strings;  // of setaf, setab, sgr0, sgr, op: those present
};
std::optional<Loaded> setup(const std::string& name);

// ncurses' capability names, in file order.
std::vector<std::string> boolean_names();
std::vector<std::string> number_names();
std::vector<std::string> string_names();

}  // namespace ncurses_reference
