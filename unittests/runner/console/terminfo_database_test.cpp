/*
 * Tests the terminfo decoder and the database lookup. decode is checked against a file written by
 * hand and files built with CompiledDescription. It is also run against every truncation, other
 * magic numbers, bad header sizes, bad string offsets and every single-byte corruption, and each
 * failure must give its specific DecodeErrc. The lookup tests build real directory trees in a
 * TempDirectory and give environments through environment_of. They check the search order, the
 * character and hex subdirectories, names that would leave the database, the mintty fallback and
 * read_file's size limit. Each description written by TempDirectory::put carries its relative path
 * as its primary name, so a test can tell which file was found.
 */
#include "runner/console/terminfo_database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/system.h"
#include "unittests/runner/console/compiled_description.h"

namespace harness::terminfo {
namespace {

using testing::absent;
using testing::cancelled;
using testing::CompiledDescription;

// An int parameter lets octal literals and -1 be passed without casts.
void put16(std::vector<std::uint8_t>& out, int value) { CompiledDescription::put16(out, value); }

// Written out by hand, so that neither the builder nor the name tables can hide a wrong position:
// "colors" is number 13, "bel" string 1, "sgr0" string 39.
TEST(TerminfoDecode, ReadsAHandWrittenLegacyFile) {
    std::vector<std::uint8_t> file;
    // Header: legacy magic, 16 name bytes ("hand|hand built" is 15 plus NUL), 2 booleans, 14
    // numbers (cols up to colors), 40 strings (cbt up to sgr0), and a 6-byte table. 12 + 16 + 2 =
    // 30 is even, so no pad byte follows the booleans.
    for (int value : {0432, 16, 2, 14, 40, 6}) put16(file, value);
    for (char c : std::string_view("hand|hand built\0", 16)) file.push_back(static_cast<std::uint8_t>(c));
    file.push_back(0);  // bw
    file.push_back(1);  // am
    put16(file, 80);    // cols
    for (int i = 1; i < 13; ++i) put16(file, -1);
    put16(file, 8);   // colors
    put16(file, -1);  // cbt
    put16(file, 4);   // bel
    for (int i = 2; i < 39; ++i) put16(file, -1);
    put16(file, 0);  // sgr0
    // sgr0 sits at table offset 0 and bel at offset 4, after the four bytes of sgr0 and its NUL.
    for (char c : std::string_view("\x1b[m\0\a\0", 6)) file.push_back(static_cast<std::uint8_t>(c));

    auto description = decode(file);
    ASSERT_TRUE(description.has_value()) << description.error().message();
    EXPECT_EQ(description->names, (std::vector<std::string>{"hand", "hand built"}));
    EXPECT_EQ(description->booleans, (std::set<std::string, std::less<>>{"am"}));
    EXPECT_EQ(description->numbers, (std::map<std::string, std::int32_t, std::less<>>{{"cols", 80}, {"colors", 8}}));
    EXPECT_EQ(description->strings,
              (std::map<std::string, std::string, std::less<>>{{"bel", "\a"}, {"sgr0", "\x1b[m"}}));
}

struct FormatRow {
    bool wide_numbers;
    std::string names;  // its length decides whether a pad byte precedes the numbers
    std::int32_t colors;
};

TEST(TerminfoDecode, ReadsBothNumberFormatsAndSkipsAbsentAndCancelledValues) {
    // The 16-bit rows stay within int16, and the 32-bit rows use values that need more than 16
    // bits. The name sizes count the NUL: 10 + 1 for "even|names" and 9 + 1 for "odd|names".
    const FormatRow rows[] = {
        {false, "even|names", 256},   // 11 name bytes + 5 booleans: no pad byte
        {false, "odd|names", 32767},  // 10 + 5: a pad byte
        {true, "even|names", 0x1000000},
        {true, "odd|names", 2147483647},
    };
    for (const FormatRow& row : rows) {
        SCOPED_TRACE(row.names + (row.wide_numbers ? " 32-bit" : " 16-bit"));
        CompiledDescription compiled;
        compiled.names = row.names;
        compiled.wide_numbers = row.wide_numbers;
        // xenl is cancelled (0xFE) and xhp is false; neither counts as present.
        compiled.set_boolean("am").set_boolean("xenl", 0xFE).set_boolean("xhp", 0);
        // Cancelled lines and never-set it (filled with absent) both read as nullopt.
        compiled.set_number("cols", 132).set_number("lines", cancelled).set_number("colors", row.colors);
        compiled.set_string("cr", "\r").set_string("csr", std::nullopt).set_string("setaf", "\x1b[3%p1%dm");
        // An empty string is present, unlike csr with offset -1 and setab, which lies past the end
        // of the strings vector.
        compiled.set_string("sgr0", "");

        auto description = decode(compiled.bytes());
        ASSERT_TRUE(description.has_value()) << description.error().message();
        EXPECT_EQ(description->names.front(), row.names.substr(0, row.names.find('|')));
        EXPECT_TRUE(description->has_boolean("am"));
        EXPECT_FALSE(description->has_boolean("xenl"));
        EXPECT_FALSE(description->has_boolean("xhp"));
        EXPECT_EQ(description->number("cols"), 132);
        EXPECT_EQ(description->number("colors"), row.colors);
        EXPECT_EQ(description->number("lines"), std::nullopt);
        EXPECT_EQ(description->number("it"), std::nullopt);
        ASSERT_NE(description->string("cr"), nullptr);
        EXPECT_EQ(*description->string("cr"), "\r");
        EXPECT_EQ(*description->string("setaf"), "\x1b[3%p1%dm");
        EXPECT_EQ(*description->string("sgr0"), "");
        EXPECT_EQ(description->string("csr"), nullptr);
        EXPECT_EQ(description->string("setab"), nullptr);
    }
}

TEST(TerminfoDecode, IgnoresValuesWithoutStandardNamesAndTheExtendedSection) {
    CompiledDescription compiled;
    // Every entry is set, including entries past the standard names. The trailer adds bytes after
    // the string table. Only standard positions show up in the result.
    compiled.booleans.assign(boolean_names().size() + 3, 1);
    compiled.numbers.assign(number_names().size() + 2, 99);
    compiled.strings.assign(string_names().size() + 2, std::string("extra"));
    compiled.trailer = {0, 0, 1, 0, 0xFF, 0xFF, 0x12};
    auto description = decode(compiled.bytes());
    ASSERT_TRUE(description.has_value()) << description.error().message();
    EXPECT_EQ(description->booleans.size(), boolean_names().size());
    EXPECT_EQ(description->numbers.size(), number_names().size());
    EXPECT_EQ(description->strings.size(), string_names().size());
    EXPECT_EQ(*description->string("setaf"), "extra");
}

// Success maps to an empty error_code, so tests can compare the result with one expected error.
std::error_code decode_error(const std::vector<std::uint8_t>& bytes) {
    auto description = decode(bytes);
    return description ? std::error_code() : description.error().code();
}

TEST(TerminfoDecode, RejectsEveryTruncation) {
    for (bool wide : {false, true}) {
        CompiledDescription compiled = testing::colour_description();
        compiled.wide_numbers = wide;
        const auto whole = compiled.bytes();
        ASSERT_FALSE(decode_error(whole));
        // Every proper prefix, from empty up to one byte short, must give Truncated.
        for (std::size_t length = 0; length < whole.size(); ++length) {
            SCOPED_TRACE(length);
            // A copy of exactly this length, so that the sanitizers see any read past its end.
            std::vector<std::uint8_t> prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_EQ(decode_error(prefix), make_error_code(DecodeErrc::Truncated));
        }
    }
}

TEST(TerminfoDecode, RejectsOtherMagicNumbers) {
    // 0431, 0433, 01035 and 01037 are neighbours of the two accepted magics, and 0x1A01 is 0432
    // with its bytes swapped.
    for (int magic : {0, 0431, 0433, 01035, 01037, 0x1A01, 0x6854, 0xFFFF}) {
        SCOPED_TRACE(magic);
        auto bytes = testing::colour_description().bytes();
        bytes[0] = static_cast<std::uint8_t>(magic & 0xFF);
        bytes[1] = static_cast<std::uint8_t>(magic >> 8);
        EXPECT_EQ(decode_error(bytes), make_error_code(DecodeErrc::BadMagic));
    }
}

TEST(TerminfoDecode, RejectsNegativeSizesAndSizesPastTheEnd) {
    // Header words 1 to 5 are the name size, boolean, number and string counts, and table size. A
    // negative value gives BadHeader. 32767 and 4000 are larger than this small file, so they give
    // Truncated.
    for (std::size_t field = 1; field <= 5; ++field) {
        for (int value : {-1, -32768, 32767, 4000}) {
            SCOPED_TRACE("header field " + std::to_string(field) + " = " + std::to_string(value));
            auto bytes = testing::colour_description().bytes();
            bytes[2 * field] = static_cast<std::uint8_t>(value & 0xFF);
            bytes[2 * field + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
            auto expected = value < 0 ? DecodeErrc::BadHeader : DecodeErrc::Truncated;
            EXPECT_EQ(decode_error(bytes), make_error_code(expected));
        }
    }
}

TEST(TerminfoDecode, RejectsStringOffsetsOutsideTheTableAndUnterminatedStrings) {
    CompiledDescription compiled;
    compiled.set_string("bel", "\a");
    auto bytes = compiled.bytes();
    // Layout: header, names, pad to even, no booleans or numbers, offsets, table "\a\0".
    std::size_t offsets = 12 + compiled.names.size() + 1;
    offsets += offsets % 2;
    std::size_t bel = offsets + 2;  // "cbt" is absent, "bel" follows
    ASSERT_EQ(bytes[bel], 0);
    // The table is "\a\0" of size 2: offset 2 is at its end, 3 is past it and 0x7FFF is far past
    // it.
    for (int offset : {2, 3, 0x7FFF}) {
        SCOPED_TRACE(offset);
        auto bad = bytes;
        bad[bel] = static_cast<std::uint8_t>(offset & 0xFF);
        bad[bel + 1] = static_cast<std::uint8_t>(offset >> 8);
        EXPECT_EQ(decode_error(bad), make_error_code(DecodeErrc::BadString));
    }
    auto unterminated = bytes;
    ASSERT_FALSE(unterminated.empty());
    // The last byte is bel's terminator; replacing it leaves a string that runs to the end of the
    // file without a NUL.
    unterminated[unterminated.size() - 1] = 'x';
    EXPECT_EQ(decode_error(unterminated), make_error_code(DecodeErrc::BadString));
}

// Every single-byte change of a valid file decodes or fails cleanly; run it under the sanitizers.
TEST(TerminfoDecode, SurvivesEveryCorruptedByte) {
    for (bool wide : {false, true}) {
        CompiledDescription compiled = testing::colour_description();
        compiled.wide_numbers = wide;
        const auto whole = compiled.bytes();
        std::size_t decoded = 0;
        for (std::size_t index = 0; index < whole.size(); ++index) {
            // Zero, one, both sides of the signed byte boundary, and the top two byte values.
            for (std::uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF}) {
                auto bytes = whole;
                bytes[index] = value;
                auto description = decode(bytes);
                if (description) ++decoded;
            }
        }
        // Only counts successes, to show that not every change is refused.
        EXPECT_GT(decoded, 0u);  // changes inside the string table still decode
    }
}

class TempDirectory {
public:
    TempDirectory() {
        // Shared by every TempDirectory in the process, so each instance gets a distinct name even
        // within one test.
        static std::atomic<int> counter{0};
        // A path with a drive letter holds a colon and cannot stand in a colon-separated list
        // such as TERMINFO_DIRS; there the directory goes below the current one, so that
        // list_entry can name it relative to it.
        std::filesystem::path base = std::filesystem::temp_directory_path();
        if (base.has_root_name()) base = std::filesystem::current_path();
        path_ = base /
                ("console_tests_" + std::to_string(platform::current_process_id()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    // Errors are ignored so that cleanup cannot throw from a destructor.
    ~TempDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes a valid description whose primary name tells where it was put.
    std::filesystem::path put(const std::string& relative) const {
        // The name is UTF-8 (a std::string path would be the ANSI code page on Windows).
        auto file = path_ / std::filesystem::path(std::u8string(relative.begin(), relative.end()));
        // Relative names such as "second/x/xt" need their parent directories created first.
        std::filesystem::create_directories(file.parent_path());
        CompiledDescription compiled;
        // The primary name records where the file was put; for example, found_in and the mintty
        // test compare it with "db/g/good".
        compiled.names = relative;
        auto bytes = compiled.bytes();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

private:
    std::filesystem::path path_;
};

// The map is moved into the lambda, so the lookup owns its variables and can outlive the caller's
// map.
settings::Lookup environment_of(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
        auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

TEST(TerminfoLookup, SearchesTheDirectoriesInOrder) {
    using Paths = std::vector<std::filesystem::path>;
    // Without HOME, TERMINFO or TERMINFO_DIRS the search uses these fixed directories, in this
    // order.
    const Paths fixed = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"};
    EXPECT_EQ(search_directories(environment_of({}), std::nullopt), fixed);

    Paths with_home = {"/home/me/.terminfo"};
    with_home.insert(with_home.end(), fixed.begin(), fixed.end());
    EXPECT_EQ(search_directories(environment_of({}), "/home/me"), with_home);

    Paths with_terminfo = {"/mine"};
    with_terminfo.insert(with_terminfo.end(), with_home.begin(), with_home.end());
    EXPECT_EQ(search_directories(environment_of({{"TERMINFO", "/mine"}}), "/home/me"), with_terminfo);

    // TERMINFO_DIRS replaces the home and fixed directories; an empty entry is the system's.
    EXPECT_EQ(search_directories(environment_of({{"TERMINFO", "/mine"}, {"TERMINFO_DIRS", "/a::/b:"}}), "/home/me"),
              (Paths{"/mine", "/a", "/usr/share/terminfo", "/b", "/usr/share/terminfo"}));
    // An empty TERMINFO_DIRS is a single empty entry, so only the system directory remains and
    // home is dropped.
    EXPECT_EQ(search_directories(environment_of({{"TERMINFO_DIRS", ""}}), "/home/me"), (Paths{"/usr/share/terminfo"}));
}

// A directory as an entry of a colon-separated list: the path itself, or relative to the current
// directory where the path has a drive letter (see TempDirectory).
std::string list_entry(const std::filesystem::path& directory) {
    if (!directory.has_root_name()) return directory.string();
    return std::filesystem::relative(directory).string();
}

std::string found_in(const TempDirectory& root, std::map<std::string, std::string> variables) {
    // The home directory is root/home. The result is the file's path relative to root, with
    // forward slashes, or "none".
    auto file = find_description_file(environment_of(std::move(variables)), root.path() / "home");
    if (!file) return "none";
    const std::u8string name = std::filesystem::relative(*file, root.path()).generic_u8string();
    return std::string(name.begin(), name.end());
}

TEST(TerminfoLookup, TakesTheFirstExistingFile) {
    TempDirectory root;
    const std::string first = list_entry(root.path() / "first");
    const std::string second = list_entry(root.path() / "second");
    const std::string missing = list_entry(root.path() / "missing");

    root.put("second/x/xt");
    // missing and first lack the file, so the search goes on to second.
    EXPECT_EQ(found_in(root, {{"TERM", "xt"}, {"TERMINFO_DIRS", missing + ":" + first + ":" + second}}), "second/x/xt");
    // The hexadecimal directory of a directory comes before any later directory.
    root.put("first/78/xt");
    EXPECT_EQ(found_in(root, {{"TERM", "xt"}, {"TERMINFO_DIRS", first + ":" + second}}), "first/78/xt");
    // Within one directory the first character comes before its code.
    root.put("first/x/xt");
    EXPECT_EQ(found_in(root, {{"TERM", "xt"}, {"TERMINFO_DIRS", first + ":" + second}}), "first/x/xt");
    // TERMINFO comes before TERMINFO_DIRS.
    EXPECT_EQ(found_in(root, {{"TERM", "xt"}, {"TERMINFO", second}, {"TERMINFO_DIRS", first}}), "second/x/xt");
    // A directory named like the terminal is no description.
    std::filesystem::create_directories(root.path() / "first/x/dir");
    // The dir entry in first is a directory and is passed over; 64 is the hex of 'd', where the
    // real file in second is found.
    root.put("second/64/dir");
    EXPECT_EQ(found_in(root, {{"TERM", "dir"}, {"TERMINFO_DIRS", first + ":" + second}}), "second/64/dir");
    // Lowercase hexadecimal of the code point, also beyond ASCII.
    root.put("first/3a9/\xCE\xA9term");
    EXPECT_EQ(found_in(root, {{"TERM", "\xCE\xA9term"}, {"TERMINFO", first}}), "first/3a9/\xCE\xA9term");
    // 'Z' is 0x5A; the digits are written in lowercase.
    root.put("first/5a/Zt");
    EXPECT_EQ(found_in(root, {{"TERM", "Zt"}, {"TERMINFO", first}}), "first/5a/Zt");
    // Without TERMINFO_DIRS the home directory's .terminfo is searched.
    root.put("home/.terminfo/h/homet");
    EXPECT_EQ(found_in(root, {{"TERM", "homet"}}), "home/.terminfo/h/homet");
    // TERMINFO_DIRS replaces the home directory, so the file under .terminfo is no longer found.
    EXPECT_EQ(found_in(root, {{"TERM", "homet"}, {"TERMINFO_DIRS", first}}), "none");
    EXPECT_EQ(found_in(root, {{"TERM", "nothere"}, {"TERMINFO", first}, {"TERMINFO_DIRS", second}}), "none");
    EXPECT_EQ(found_in(root, {{"TERMINFO", first}}), "none");
}

TEST(TerminfoLookup, RefusesTerminalNamesThatLeaveTheDatabase) {
    TempDirectory root;
    const std::string database = (root.path() / "db").string();
    root.put("db/x/xt");
    root.put("outside");
    root.put("db/./..");  // never a file, but make sure nothing odd is found
    // Names with separators, dot names and the empty name give none, even where a file exists at
    // the resulting path.
    for (const char* term : {"../../outside", "./../../outside", "x/xt", "..", ".", ""}) {
        SCOPED_TRACE(term);
        EXPECT_EQ(found_in(root, {{"TERM", term}, {"TERMINFO", database}}), "none");
    }
    // An absolute path that points straight at a valid file is refused too.
    auto absolute = (root.path() / "outside").string();
    EXPECT_EQ(found_in(root, {{"TERM", absolute}, {"TERMINFO", database}}), "none");
}

TEST(TerminfoDescriptionFromEnvironment, FallsBackToMinttyOnlyWhenNothingWasFound) {
    TempDirectory root;
    const std::string database = list_entry(root.path() / "db");
    root.put("db/g/good");
    std::filesystem::create_directories(root.path() / "db/b");
    std::ofstream(root.path() / "db/b/bad") << "not a description";
    const auto home = root.path() / "home";

    // A found description wins even when MSYSCON names mintty.
    auto good = description_from_environment(
        environment_of({{"TERM", "good"}, {"TERMINFO_DIRS", database}, {"MSYSCON", "mintty.exe"}}), home);
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->names.front(), "db/g/good");

    auto mintty = description_from_environment(
        environment_of({{"TERM", "unknown"}, {"TERMINFO_DIRS", database}, {"MSYSCON", "mintty.exe"}}), home);
    ASSERT_TRUE(mintty.has_value());
    EXPECT_EQ(mintty->names, std::vector<std::string>{"cygwin"});
    EXPECT_EQ(mintty->number("colors"), 8);
    EXPECT_EQ(mintty->strings,
              (std::map<std::string, std::string, std::less<>>{
                  {"bold", "\x1b[1m"}, {"setab", "\x1b[4%p1%dm"}, {"setaf", "\x1b[3%p1%dm"}, {"sgr0", "\x1b[0m"}}));

    // The fallback needs no file found at all: a broken file, MSYSCON "mintty" without ".exe", no
    // MSYSCON, or no TERM each give none.
    const std::map<std::string, std::string> without[] = {
        {{"TERM", "bad"}, {"TERMINFO_DIRS", database}, {"MSYSCON", "mintty.exe"}},
        {{"TERM", "unknown"}, {"TERMINFO_DIRS", database}, {"MSYSCON", "mintty"}},
        {{"TERM", "unknown"}, {"TERMINFO_DIRS", database}},
        {{"TERMINFO_DIRS", database}, {"MSYSCON", "mintty.exe"}},
    };
    for (const auto& variables : without) {
        EXPECT_FALSE(description_from_environment(environment_of(variables), home).has_value());
    }
}

TEST(TerminfoReadFile, RefusesMissingAndOversizedFiles) {
    TempDirectory root;
    EXPECT_FALSE(read_file(root.path() / "missing").has_value());
    auto big = root.put("big");
    // One byte over max_file_size is refused as TooLarge. At exactly the limit the file reads,
    // because the zero bytes added by resize_file sit after the tables.
    std::filesystem::resize_file(big, max_file_size + 1);
    auto description = read_file(big);
    ASSERT_FALSE(description.has_value());
    EXPECT_EQ(description.error().code(), make_error_code(DecodeErrc::TooLarge));
    std::filesystem::resize_file(big, max_file_size);
    EXPECT_TRUE(read_file(big).has_value());  // the padding behind the tables is not read
}

}  // namespace
}  // namespace harness::terminfo
