// Compiled terminfo descriptions: lookup in the database directories and decoding, term(5).
#include "runner/console/terminfo_database.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "harness/path_text.h"
#include "harness/text.h"
#include "runner/console/terminfo_names.h"

namespace harness::terminfo {
namespace {

// Finds the compiled description of the console's terminal and turns it into a Description.
// description_from_environment drives the path: find_description_file takes $TERM, checks it is
// one plain file name, and walks search_directories looking under the first-character and
// hexadecimal subdirectories. read_file loads the chosen file in chunks and hands the bytes to
// decode, which walks the header and sections through a bounds-checked Reader and maps each table
// position to a capability name from boolean_names, number_names and string_names. Failures become
// DecodeErrc codes in this file's own error category.
constexpr std::uint16_t magic_16bit_numbers = 0432;
// The first header field must hold one of these two values; the first selects 2-byte numbers and
// the second 4-byte numbers, and any other value is BadMagic.
constexpr std::uint16_t magic_32bit_numbers = 01036;
// Six 16-bit fields: the magic value, then the five section sizes read by decode.
constexpr std::size_t header_size = 12;

// Gives DecodeErrc values their messages, so the codes from make_error_code print readably.
class DecodeCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "terminfo"; }
    std::string message(int value) const override {
        switch (static_cast<DecodeErrc>(value)) {
            case DecodeErrc::BadMagic: return "not a compiled terminfo description";
            case DecodeErrc::Truncated: return "truncated terminfo description";
            case DecodeErrc::BadHeader: return "invalid terminfo header";
            case DecodeErrc::BadString: return "invalid terminfo string capability";
            case DecodeErrc::TooLarge: return "terminfo description too large";
        }
        // Reached only for an int that is not a DecodeErrc value.
        return "terminfo error";
    }
};

// Reads little-endian values from a byte span, refusing to step past its end.
class Reader {
public:
    // The span is not copied, so the bytes must outlive the Reader.
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The next `count` bytes, or none when fewer remain.
    std::optional<std::span<const std::uint8_t>> take(std::size_t count) {
        // Compared as a remainder because position_ never exceeds the size, so the subtraction
        // cannot wrap, while position_ + count could for a huge count. A refused take leaves the
        // position where it was.
        if (count > bytes_.size() - position_) return std::nullopt;
        auto part = bytes_.subspan(position_, count);
        position_ += count;
        return part;
    }
    std::size_t position() const { return position_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

std::int16_t read_i16(std::span<const std::uint8_t> bytes, std::size_t index) {
    // Little-endian: bytes 0x01, 0x80 give 0x8001, which reads as -32767. The caller must keep
    // index inside the span.
    auto value = static_cast<std::uint16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
    return static_cast<std::int16_t>(value);
}

// Same as read_i16 with four bytes, lowest first.
std::int32_t read_i32(std::span<const std::uint8_t> bytes, std::size_t index) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(bytes[4 * index + i]) << (8 * i);
    }
    return static_cast<std::int32_t>(value);
}

// Text stops at the first NUL. "xterm|xterm terminal" gives {"xterm", "xterm terminal"}; an empty
// field still gives one empty name, because substr from start with npos takes the rest.
std::vector<std::string> split_names(std::span<const std::uint8_t> field) {
    auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    std::string all(field.begin(), end);
    std::vector<std::string> names;
    std::size_t start = 0;
    while (true) {
        auto bar = all.find('|', start);
        names.push_back(all.substr(start, bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return names;
}

// A database entry name must stay one plain file name inside the database directory.
bool is_plain_file_name(std::string_view name) {
    // Separators and NUL are refused first; the path check below then catches whatever the
    // platform's path grammar still reads as having a root or a parent part.
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
    auto path = path_from_utf8(name);
    return !path.has_root_path() && !path.has_parent_path() && path == path.filename();
}

// The first character of the name as it stands, and its code point in lowercase hexadecimal.
// A name that does not begin with a UTF-8 character counts its first byte as one.
std::pair<std::string, std::string> first_character_directories(std::string_view name) {
    // The caller must pass a non-empty name, which find_description_file ensures. "xterm" gives
    // {"x", "78"}.
    const auto character = decode_utf8(name);
    const Utf8Character first = character ? *character : Utf8Character{static_cast<unsigned char>(name[0]), 1};
    return {std::string(name.substr(0, first.length)), hex_text(first.code_point)};
}

// Environment values are UTF-8; a plain std::string would be read in the ANSI code page on Windows.
std::filesystem::path utf8_path(std::string_view text) { return path_from_utf8(text); }

// A filesystem error counts as "no such file" instead of failing the search.
bool is_existing_file(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

// As is_existing_file, an error counts as "not a directory".
bool is_existing_directory(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_directory(path, ignored);
}

}  // namespace

// A function-local static gives one instance, and std::error_code compares categories by address.
const std::error_category& decode_category() {
    static const DecodeCategory category;
    return category;
}

// Found by argument-dependent lookup when a DecodeErrc converts to std::error_code.
std::error_code make_error_code(DecodeErrc errc) { return {static_cast<int>(errc), decode_category()}; }

std::optional<std::int32_t> Description::number(std::string_view name) const {
    auto found = numbers.find(name);
    if (found == numbers.end()) return std::nullopt;
    return found->second;
}

const std::string* Description::string(std::string_view name) const {
    auto found = strings.find(name);
    return found == strings.end() ? nullptr : &found->second;
}

// Sections follow the header in this order: names, booleans, an optional pad byte, numbers, string
// offsets, string table.
Expected<Description> decode(std::span<const std::uint8_t> bytes) {
    Reader reader(bytes);
    auto header = reader.take(header_size);
    if (!header) return make_error_code(DecodeErrc::Truncated);

    // The magic value is compared as unsigned, so it goes through read_i16 and back.
    auto magic = static_cast<std::uint16_t>(read_i16(*header, 0));
    std::size_t number_width = 0;
    if (magic == magic_16bit_numbers) {
        number_width = 2;
    } else if (magic == magic_32bit_numbers) {
        number_width = 4;
    } else {
        return make_error_code(DecodeErrc::BadMagic);
    }

    std::int16_t sizes[5];
    for (std::size_t i = 0; i < 5; ++i) {
        // The five sizes are names size, boolean count, number count, string count and table size.
        sizes[i] = read_i16(*header, i + 1);
        if (sizes[i] < 0) return make_error_code(DecodeErrc::BadHeader);
    }
    auto names_size = static_cast<std::size_t>(sizes[0]);
    auto boolean_count = static_cast<std::size_t>(sizes[1]);
    auto number_count = static_cast<std::size_t>(sizes[2]);
    auto string_count = static_cast<std::size_t>(sizes[3]);
    auto table_size = static_cast<std::size_t>(sizes[4]);

    // A refused take does not move the reader, so later takes may still succeed; the single check
    // below turns any refusal into Truncated.
    auto names = reader.take(names_size);
    auto boolean_values = reader.take(boolean_count);
    // Numbers start on an even offset.
    if (reader.position() % 2 != 0 && !reader.take(1)) return make_error_code(DecodeErrc::Truncated);
    auto number_values = reader.take(number_count * number_width);
    auto string_offsets = reader.take(string_count * 2);
    auto table = reader.take(table_size);
    if (!names || !boolean_values || !number_values || !string_offsets || !table) {
        return make_error_code(DecodeErrc::Truncated);
    }

    Description description;
    description.names = split_names(*names);

    auto boolean_table = boolean_names();
    // Counts beyond the known names are ignored, and only the byte value 1 means true.
    for (std::size_t i = 0; i < std::min(boolean_count, boolean_table.size()); ++i) {
        if ((*boolean_values)[i] == 1) description.booleans.emplace(boolean_table[i]);
    }

    // Negative numbers mean absent (-1) or cancelled (-2).
    auto number_table = number_names();
    for (std::size_t i = 0; i < std::min(number_count, number_table.size()); ++i) {
        // The width chosen by the magic value decides how each slot is read.
        std::int32_t value = number_width == 2 ? read_i16(*number_values, i) : read_i32(*number_values, i);
        if (value >= 0) description.numbers.emplace(number_table[i], value);
    }

    // Negative offsets mean absent (-1) or cancelled (-2); every other offset must name a
    // NUL-terminated string inside the table.
    auto string_table = string_names();
    // Every offset is checked, even past the known names, so a malformed trailing entry still
    // fails the whole description.
    for (std::size_t i = 0; i < string_count; ++i) {
        std::int16_t offset = read_i16(*string_offsets, i);
        if (offset < 0) continue;
        // An offset equal to the table size would point one past its end.
        if (static_cast<std::size_t>(offset) >= table->size()) {
            return make_error_code(DecodeErrc::BadString);
        }
        auto start = table->begin() + offset;
        auto end = std::find(start, table->end(), std::uint8_t{0});
        if (end == table->end()) return make_error_code(DecodeErrc::BadString);
        // Strings without a known name are checked but not stored.
        if (i < string_table.size()) {
            description.strings.emplace(string_table[i], std::string(start, end));
        }
    }
    return description;
}

Expected<Description> read_file(const std::filesystem::path& path) {
    // Any failure to open is reported as no_such_file_or_directory.
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::make_error_code(std::errc::no_such_file_or_directory);
    std::vector<std::uint8_t> bytes;
    char buffer[4096];
    // Reads 4096-byte chunks and checks the total after each one, so the loop stops within one
    // chunk of passing max_file_size.
    while (file) {
        file.read(buffer, sizeof buffer);
        bytes.insert(bytes.end(), buffer, buffer + file.gcount());
        if (bytes.size() > max_file_size) return make_error_code(DecodeErrc::TooLarge);
    }
    // The end-of-file state leaves the loop normally; only bad() marks a read error.
    if (file.bad()) return std::make_error_code(std::errc::io_error);
    return decode(bytes);
}

std::vector<std::filesystem::path> search_directories(const settings::Lookup& environment,
                                                      const std::optional<std::filesystem::path>& home) {
    std::vector<std::filesystem::path> directories;
    // $TERMINFO, when set, always comes first, even when it is empty.
    if (auto terminfo = environment("TERMINFO")) directories.push_back(utf8_path(*terminfo));
    if (auto dirs = environment("TERMINFO_DIRS")) {
        std::string_view rest = *dirs;
        while (true) {
            auto colon = rest.find(':');
            auto entry = rest.substr(0, colon);
            // "a::b" gives a, /usr/share/terminfo, b; a trailing colon likewise adds
            // /usr/share/terminfo.
            directories.push_back(utf8_path(entry.empty() ? "/usr/share/terminfo" : entry));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    } else {
        // With $TERMINFO_DIRS set, neither the home directory nor the fixed list is searched.
        if (home) directories.push_back(*home / ".terminfo");
        for (const char* fixed :
             {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"}) {
            directories.emplace_back(fixed);
        }
    }
    return directories;
}

std::optional<std::filesystem::path> find_description_file(const settings::Lookup& environment,
                                                           const std::optional<std::filesystem::path>& home) {
    auto term = environment("TERM");
    // This check also guarantees the non-empty name that first_character_directories needs.
    if (!term || !is_plain_file_name(*term)) return std::nullopt;
    auto [character, hex] = first_character_directories(*term);
    for (const auto& directory : search_directories(environment, home)) {
        // Missing or empty directories are skipped, not treated as errors.
        if (directory.empty() || !is_existing_directory(directory)) continue;
        // For "xterm" this tries directory/x/xterm before directory/78/xterm.
        for (const auto& subdirectory : {character, hex}) {
            auto candidate = directory / utf8_path(subdirectory) / utf8_path(*term);
            if (is_existing_file(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

// Supplies only eight colours, reset, bold and the two colour-setting strings, with the colour
// number taken from parameter 1.
Description mintty_description() {
    Description description;
    description.names = {"cygwin"};
    description.numbers.emplace("colors", 8);
    description.strings.emplace("sgr0", "\x1b[0m");
    description.strings.emplace("bold", "\x1b[1m");
    description.strings.emplace("setaf", "\x1b[3%p1%dm");
    description.strings.emplace("setab", "\x1b[4%p1%dm");
    return description;
}

std::optional<Description> description_from_environment(const settings::Lookup& environment,
                                                        const std::optional<std::filesystem::path>& home) {
    // With TERM unset there is no description at all, not even the mintty one.
    if (!environment("TERM")) return std::nullopt;
    if (auto path = find_description_file(environment, home)) {
        auto description = read_file(*path);
        // A file that is found but fails to read or decode gives none; the mintty fallback applies
        // only when no file is found.
        if (!description) return std::nullopt;
        return std::move(description).value();
    }
    // Compared as an optional so that an unset MSYSCON never matches.
    if (environment("MSYSCON") == std::optional<std::string>("mintty.exe")) {
        return mintty_description();
    }
    return std::nullopt;
}

}  // namespace harness::terminfo
