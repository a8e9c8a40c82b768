// The ncurses side of the comparison; the only file that includes <term.h>.
#define NCURSES_INTERNALS 1
#include <term.h>
#include <term_entry.h>

#include <string_view>

#include "unittests/runner/console/ncurses_reference.h"

// Counts the stack underflows of tparm; declared in ncurses' internal <tic.h>.
extern "C" NCURSES_EXPORT_VAR(int) _nc_tparm_err;

// setupterm leaks what it allocated for terminals it refuses; that is ncurses' own, not ours.
// Read by LeakSanitizer in sanitizer builds, ignored otherwise.
extern "C" const char* __lsan_default_suppressions() { return "leak:libtinfo.so\n"; }

namespace ncurses_reference {
namespace {

// ncurses stores absent strings as null and cancelled ones as (char*)-1; neither may be read.
bool valid_string(const char* text) { return text != nullptr && text != reinterpret_cast<char*>(-1); }

// Stops at count or at the first null, whichever comes first.
std::vector<std::string> names_of(NCURSES_CONST char* const* table, std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count && table[i] != nullptr; ++i) names.emplace_back(table[i]);
    return names;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether every % sequence belongs to the terminfo(5) parameter language.
bool only_known_sequences(std::string_view text) {
    // These characters are taken whole after a %, with no operand following.
    const std::string_view simple = "%cdoxXslmi+-*/&|^=<>AO!~?te;";
    std::size_t i = 0;
    // Past the end at() yields '\0', so each lookahead stays in range and a trailing % fails.
    auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
    while (i < text.size()) {
        if (text[i++] != '%') continue;
        char c = at(i++);
        if (c == '\0') return false;
        if (c == 'p') {
            if (at(i) < '1' || at(i) > '9') return false;
            ++i;
        } else if (c == 'P' || c == 'g') {
            if (!is_letter(at(i++))) return false;
        } else if (c == '\'') {
            // A character constant %'c' needs its closing quote two characters on; i then skips
            // the character and the quote.
            if (at(i + 1) != '\'') return false;
            i += 2;
        } else if (c == '{') {
            std::size_t start = i;
            while (is_digit(at(i))) ++i;
            // %{ needs at least one digit and a closing brace.
            if (i == start || at(i++) != '}') return false;
        } else if (simple.find(c) != std::string_view::npos) {
        } else {
            // Steps back so the character is read again as the start of a printf-style spec: an
            // optional ':', flags, width and precision digits, then one conversion from doxXs.
            --i;
            if (at(i) == ':') ++i;
            while (std::string_view("-+# .").find(at(i)) != std::string_view::npos || is_digit(at(i))) ++i;
            if (std::string_view("doxXs").find(at(i++)) == std::string_view::npos) return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> boolean_names() { return names_of(boolnames, BOOLCOUNT); }
std::vector<std::string> number_names() { return names_of(numnames, NUMCOUNT); }
std::vector<std::string> string_names() { return names_of(strnames, STRCOUNT); }

std::optional<Entry> read_file(const std::string& path) {
    TERMTYPE2 type{};
    // Only a return of 1 counts as success. type is freed on both paths, because a failed read may
    // have allocated into it.
    if (_nc_read_file_entry(path.c_str(), &type) != 1) {
        _nc_free_termtype2(&type);
        return std::nullopt;
    }
    Entry entry;
    entry.names = type.term_names ? type.term_names : "";
    for (std::size_t i = 0; i < BOOLCOUNT; ++i) {
        // Only a value of exactly 1 counts as true. Numbers keep only values of 0 or more, so
        // absent (-1) and cancelled (-2) are dropped.
        if (type.Booleans[i] == 1) entry.booleans.emplace(boolnames[i]);
    }
    for (std::size_t i = 0; i < NUMCOUNT; ++i) {
        if (type.Numbers[i] >= 0) entry.numbers.emplace(numnames[i], type.Numbers[i]);
    }
    for (std::size_t i = 0; i < STRCOUNT; ++i) {
        if (valid_string(type.Strings[i])) entry.strings.emplace(strnames[i], type.Strings[i]);
    }
    _nc_free_termtype2(&type);
    return entry;
}

Expansion expand(const std::string& capability, int parameter) {
    // Reset before the call so lenient reflects underflows from this expansion only.
    _nc_tparm_err = 0;
    // tiparm takes a fixed nine parameters here; all but the first are 0.
    const char* result = tiparm(capability.c_str(), parameter, 0, 0, 0, 0, 0, 0, 0, 0);
    Expansion expansion;
    if (result != nullptr) expansion.text = result;
    expansion.lenient = _nc_tparm_err != 0 || !only_known_sequences(capability);
    return expansion;
}

namespace {
// Points at the string of the current put call and is null outside it.
std::string* put_target = nullptr;  // tputs' output function takes no context of its own
int put_character(int c) {
    *put_target += static_cast<char>(c);
    return c;
}
}  // namespace

std::string put(const std::string& text) {
    std::string written;
    put_target = &written;
    // An affected-line count of 1, so padding is computed for a single line.
    tputs(text.c_str(), 1, put_character);
    put_target = nullptr;
    return written;
}

std::optional<Loaded> setup(const std::string& name) {
    int status = 0;
    // Passing a status pointer makes setupterm report a failure through its return value instead
    // of ending the program. The -1 descriptor ties it to no output.
    if (setupterm(name.c_str(), -1, &status) != 0) return std::nullopt;
    Loaded loaded{tigetnum("colors"), {}};
    for (const char* capability : {"setaf", "setab", "sgr0", "sgr", "op"}) {
        const char* value = tigetstr(capability);
        if (valid_string(value)) loaded.strings.emplace(capability, value);
    }
    // Values were already copied into std::string by emplace, so freeing the terminal leaves
    // loaded intact.
    del_curterm(cur_term);
    return loaded;
}

}  // namespace ncurses_reference
