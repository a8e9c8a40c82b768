// Terminal descriptions of the compiled terminfo database: finding the file for a terminal name,
// decoding it (term(5), both the 16-bit and the 32-bit number format) and the one built-in
// description used for mintty.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "harness/expected.h"
#include "harness/settings.h"

namespace harness::terminfo {

// Why a compiled description is unusable. These errors are never shown to a user; the console
// falls back silently.
enum class DecodeErrc {
    BadMagic = 1,  // neither 0432 nor 01036
    Truncated,     // a section ends past the end of the file
    BadHeader,     // a negative size or count
    BadString,     // a string offset outside the string table, or a string without its NUL
    TooLarge,      // bigger than any description can be
};
const std::error_category& decode_category();
std::error_code make_error_code(DecodeErrc errc);

// A decoded description: the standard capabilities that it sets, each by name. Capabilities
// that are absent or cancelled are not stored.
struct Description {
    std::vector<std::string> names;               // the '|'-separated names, primary name first
    std::set<std::string, std::less<>> booleans;  // the booleans that are true
    std::map<std::string, std::int32_t, std::less<>> numbers;
    std::map<std::string, std::string, std::less<>> strings;

    bool has_boolean(std::string_view name) const { return booleans.contains(name); }
    std::optional<std::int32_t> number(std::string_view name) const;
    // Null when the description lacks the capability. Valid while the description lives.
    const std::string* string(std::string_view name) const;
};

// Decodes the bytes of a compiled description. Bytes after the standard sections (the extended
// capabilities) are not read. Never reads outside `bytes`.
Expected<Description> decode(std::span<const std::uint8_t> bytes);

// Reads and decodes a file. Files larger than `max_file_size` are refused unread.
inline constexpr std::uintmax_t max_file_size = 1 << 20;
Expected<Description> read_file(const std::filesystem::path& path);

// The directories searched for descriptions, in order: $TERMINFO; then the entries of
// $TERMINFO_DIRS (an empty entry meaning /usr/share/terminfo), or, without it, ~/.terminfo (when
// `home` is known), /etc/terminfo, /lib/terminfo, /usr/share/terminfo, /boot/system/data/terminfo.
std::vector<std::filesystem::path> search_directories(const settings::Lookup& environment,
                                                      const std::optional<std::filesystem::path>& home);

// The file of the terminal named by $TERM: in the first existing search directory that has it,
// under the name's first character or that character's code in lowercase hexadecimal. None when
// TERM is unset, empty, or holds a path separator or a dot-only name (which would leave the
// database), or when no regular file exists.
std::optional<std::filesystem::path> find_description_file(const settings::Lookup& environment,
                                                           const std::optional<std::filesystem::path>& home);

// The description used when TERM names no description and MSYSCON is "mintty.exe": "cygwin"
// with 8 colours, sgr0, bold, setaf and setab.
Description mintty_description();

// The description for the console from the environment: the file of $TERM when it is found and
// decodes; the mintty description when $TERM is set, no file was found and MSYSCON is
// "mintty.exe"; otherwise none.
std::optional<Description> description_from_environment(const settings::Lookup& environment,
                                                        const std::optional<std::filesystem::path>& home);

}  // namespace harness::terminfo

template <>
struct std::is_error_code_enum<harness::terminfo::DecodeErrc> : std::true_type {};
