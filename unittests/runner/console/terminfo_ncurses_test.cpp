// Our terminfo reader, expansion and terminal against the system's ncurses, for every terminal
// description installed on this machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "harness/error.h"
#include "runner/console/console_output.h"
#include "runner/console/terminfo_database.h"
#include "runner/console/terminfo_names.h"
#include "runner/console/terminfo_padding.h"
#include "runner/console/terminfo_terminal.h"
#include "unittests/runner/console/ncurses_reference.h"
#include "unittests/support/string_sink.h"

namespace harness {
namespace {

// The bare filename doubles as the terminal name, used as TERM and in the printed list of lenient
// descriptions.
struct InstalledFile {
    std::filesystem::path path;
    std::string name;
};

// Every description (or alias link to one) under the system directories: <dir>/<sub>/<name>.
const std::vector<InstalledFile>& installed_descriptions() {
    // Built once on first use and shared by every test in the run.
    static const std::vector<InstalledFile> files = [] {
        std::vector<InstalledFile> found;
        // The error_code overload turns a missing root into an empty iteration instead of an
        // exception, so absent directories are skipped. The inner iterator has no such overload
        // and throws on failure.
        for (const char* root : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
            std::error_code error;
            for (const auto& sub : std::filesystem::directory_iterator(root, error)) {
                if (!sub.is_directory()) continue;
                for (const auto& entry : std::filesystem::directory_iterator(sub.path())) {
                    // is_regular_file follows symlinks, so alias links to a description are listed
                    // under their own names.
                    if (entry.is_regular_file()) {
                        found.push_back({entry.path(), entry.path().filename().string()});
                    }
                }
            }
        }
        // Directory iteration order is unspecified; sorting by path makes the traversal order, and
        // so the failure output, repeatable.
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
        return found;
    }();
    return files;
}

// Copies whatever range our name table returns into a vector, so it compares element for element,
// order included, with the reference.
template <class Ours>
std::vector<std::string> as_strings(Ours names) {
    return std::vector<std::string>(names.begin(), names.end());
}

TEST(TerminfoAgainstNcurses, CapabilityNameTablesAgree) {
    EXPECT_EQ(as_strings(terminfo::boolean_names()), ncurses_reference::boolean_names());
    EXPECT_EQ(as_strings(terminfo::number_names()), ncurses_reference::number_names());
    EXPECT_EQ(as_strings(terminfo::string_names()), ncurses_reference::string_names());
}

// Joins names with '|', e.g. {"xterm", "alias"} gives "xterm|alias", the form in which the
// reference gives its names.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : "|") + name;
    return text;
}

TEST(TerminfoAgainstNcurses, DecodesEveryInstalledDescriptionAlike) {
    const auto& files = installed_descriptions();
    ASSERT_FALSE(files.empty()) << "no terminal descriptions installed";
    std::size_t compared = 0;
    for (const auto& file : files) {
        SCOPED_TRACE(file.path.string());
        auto reference = ncurses_reference::read_file(file.path.string());
        auto ours = terminfo::read_file(file.path);
        // A file ncurses cannot read must be rejected by our reader too.
        if (!reference) {
            EXPECT_FALSE(ours.has_value());
            continue;
        }
        ASSERT_TRUE(ours.has_value()) << ours.error().message();
        EXPECT_EQ(joined(ours->names), reference->names);
        // Converting to a set and maps makes the comparison ignore the order in which our reader
        // yields entries.
        EXPECT_EQ(std::set<std::string>(ours->booleans.begin(), ours->booleans.end()), reference->booleans);
        const std::map<std::string, std::int32_t> numbers(ours->numbers.begin(), ours->numbers.end());
        EXPECT_EQ(numbers, reference->numbers);
        const std::map<std::string, std::string> strings(ours->strings.begin(), ours->strings.end());
        EXPECT_EQ(strings, reference->strings);
        ++compared;
    }
    // Guards against passing vacuously when ncurses could read none of the files.
    EXPECT_GT(compared, 0u);
}

// An absent capability reads as an empty string, which has_padding treats as unpadded.
std::string lookup(const std::map<std::string, std::string>& strings, const std::string& name) {
    auto found = strings.find(name);
    return found == strings.end() ? std::string() : found->second;
}

// What our terminal did for one capability against what ncurses expands and tputs then writes
// (as tput does). Where ncurses had to be lenient (it pops 0 from an empty stack) ours reports
// the invalid-data error instead. Returns whether they agree.
bool expect_same(const Expected<bool>& ours, const std::string& written,
                 const ncurses_reference::Expansion& reference) {
    // In the lenient case agreement means that ours failed with InvalidData; if ours succeeded,
    // whatever it wrote is shown and the result is false.
    if (reference.lenient) {
        EXPECT_FALSE(ours.has_value()) << "ours wrote " << written;
        if (ours.has_value()) return false;
        EXPECT_EQ(error_kind(ours.error().code()), ErrorKind::InvalidData);
        return error_kind(ours.error().code()) == ErrorKind::InvalidData;
    }
    // Otherwise both sides must succeed. ncurses_reference::put turns the reference expansion into
    // the bytes tputs writes, and those are compared with what our terminal wrote to the sink.
    EXPECT_TRUE(reference.text.has_value());
    EXPECT_TRUE(ours.has_value()) << ours.error().message();
    if (!reference.text || !ours.has_value()) return false;
    const std::string shown = ncurses_reference::put(*reference.text);
    EXPECT_EQ(written, shown);
    return written == shown;
}

bool has_padding(const std::string& text) { return text.find("$<") != std::string::npos; }

// Padding requests as tputs reads them, well-formed and not; each row is compared with what
// tputs writes for it.
TEST(TerminfoAgainstNcurses, PaddingIsTakenOutAsTputsTakesItOut) {
    // The rows mix valid delays (with '*', '/', decimals) with malformed, unterminated, nested,
    // empty and oversized ones, plus stray '$' and '<', so both accepted and left-alone forms are
    // checked.
    const char* const rows[] = {
        "\x1b[0m$<2>", "a$<20>b",
        "$<5*>",       "$<3/>",
        "$<1.5*/>",    "$<.5>x",
        "$<10.25>",    "a$<x>b",
        "a$<5x>b",     "a$<2",
        "$",           "x$",
        "a$b",         "$<>",
        "$<*>",        "$$<1>",
        "$<1>$<2>",    "$<1$<2>>",
        "123abc",      "<5>",
        "$<<5>",       "$<9999999999999999999>",
        "$<5>>",       "\x1b[1m$<2/>$",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        EXPECT_EQ(terminfo::without_padding(row), ncurses_reference::put(row));
    }
}

// Colour count, setaf for every colour number a TerminalColour can hold below the count (and the
// bright numbers 8-15 above it), and the reset sequence.
TEST(TerminfoAgainstNcurses, ColoursAndResetAgreeForEveryInstalledDescription) {
    std::size_t with_colour = 0;
    std::size_t compared = 0;
    std::size_t agreeing = 0;
    std::size_t padded = 0;         // descriptions whose colour or reset strings hold padding
    std::set<std::string> lenient;  // descriptions whose strings only ncurses' leniency expands
    for (const auto& file : installed_descriptions()) {
        SCOPED_TRACE(file.path.string());
        auto reference = ncurses_reference::read_file(file.path.string());
        auto ours = terminfo::read_file(file.path);
        if (!reference || !ours) continue;
        ++compared;
        bool agrees = true;
        // The break counts a description once, however many of its strings are padded.
        for (const char* name : {"setaf", "sgr0", "sgr", "op"}) {
            if (has_padding(lookup(reference->strings, name))) {
                ++padded;
                break;
            }
        }

        // A description counts as coloured only if it has both setaf and setab; otherwise, or
        // without a colors number, the expected count is 0 and our terminal must report the same.
        const bool has_colour = reference->strings.count("setaf") && reference->strings.count("setab");
        const auto reference_count =
            has_colour && reference->numbers.count("colors") ? reference->numbers.at("colors") : 0;
        std::string written;
        TerminfoTerminal terminal(std::move(ours).value(), std::make_unique<StringSink>(written));
        ASSERT_EQ(terminal.colour_count(), static_cast<std::uint32_t>(reference_count));
        if (reference_count > 0) ++with_colour;

        const std::string setaf = lookup(reference->strings, "setaf");
        // The loop runs to at least 16, so the bright numbers are tried even for 8-colour
        // terminals, and at most 256: colors=8 gives 16, and colors=256 or above gives 256.
        const int highest = std::max(16, std::min(reference_count, 256));
        for (int colour = 0; colour < highest; ++colour) {
            SCOPED_TRACE("colour " + std::to_string(colour));
            // A bright colour beyond the count falls back to its base colour: with colors=8,
            // colour 12 shows as 4; with colors=16 it stays 12; with colors=0, 12 becomes 4, which
            // is still out of range.
            int shown = colour >= 8 && colour <= 15 && colour >= reference_count ? colour - 8 : colour;
            written.clear();
            auto applied = terminal.set_foreground(static_cast<TerminalColour>(colour));
            // An unrepresentable colour must succeed with false and write nothing.
            if (shown >= reference_count) {
                ASSERT_TRUE(applied.has_value());
                EXPECT_FALSE(*applied);
                EXPECT_EQ(written, "");
                agrees = agrees && !*applied && written.empty();
                continue;
            }
            auto expected = ncurses_reference::expand(setaf, shown);
            if (expected.lenient) lenient.insert(file.name);
            // expect_same is placed before && so it still runs, and reports, after an earlier
            // disagreement.
            agrees = expect_same(applied, written, expected) && agrees;
        }
        // Direct-colour descriptions: a few numbers beyond what the reports can ask for.
        if (reference_count > 256) {
            terminfo::StaticVariables statics;
            // 0x123456 % reference_count is just some in-range value. These bypass the terminal
            // and compare our raw expansion with the reference text, before any padding is
            // handled.
            for (int colour : {256, 0x123456 % reference_count, reference_count - 1}) {
                const terminfo::Value parameter = colour;
                // The single parameter is passed as a one-element range pointing at parameter.
                auto expanded = terminfo::expand(setaf, {&parameter, 1}, statics);
                ASSERT_TRUE(expanded.has_value());
                EXPECT_EQ(*expanded, ncurses_reference::expand(setaf, colour).text);
            }
        }

        written.clear();
        auto reset = terminal.reset_colours();
        bool reset_found = false;
        // The first of sgr0, sgr and op present is what reset_colours must write, compared with
        // its expansion under a single parameter 0.
        for (const char* name : {"sgr0", "sgr", "op"}) {
            if (!reference->strings.count(name)) continue;
            auto expected = ncurses_reference::expand(reference->strings.at(name), 0);
            if (expected.lenient) lenient.insert(file.name);
            SCOPED_TRACE(name);
            agrees = expect_same(reset, written, expected) && agrees;
            reset_found = true;
            break;
        }
        // With no reset capability at all, reset_colours must succeed with false and write
        // nothing.
        if (!reset_found) {
            ASSERT_TRUE(reset.has_value());
            EXPECT_FALSE(*reset);
            EXPECT_EQ(written, "");
            agrees = agrees && !*reset && written.empty();
        }
        if (agrees) ++agreeing;
    }
    EXPECT_GT(with_colour, 0u);
    EXPECT_GT(padded, 0u) << "no installed description pads its colour or reset strings";
    // Every description read by both sides must agree; the printed counts and the lenient names
    // are for information only.
    EXPECT_EQ(agreeing, compared);
    std::cout << "colour and reset as tput writes them: " << agreeing << " of " << compared
              << " installed descriptions agree; " << padded << " of them hold padding\n";
    std::cout << "malformed colour or reset strings, an expansion error for us:";
    for (const auto& name : lenient) std::cout << ' ' << name;
    std::cout << '\n';
}

// For every installed name, what setupterm/tigetnum/tigetstr give in ncurses' own search equals
// the description that our lookup finds for TERM=name.
TEST(TerminfoAgainstNcurses, SetuptermAgreesWithOurLookup) {
    // The set removes duplicate names found under more than one root.
    std::set<std::string> names;
    for (const auto& file : installed_descriptions()) names.insert(file.name);
    std::size_t compared = 0;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        auto loaded = ncurses_reference::setup(name);
        // Names that setup refuses are skipped and not counted.
        if (!loaded) continue;  // a generic or hard-copy type, which setupterm refuses
        // Only TERM is set; every other variable reads as unset.
        const settings::Lookup environment = [&name](const std::string& variable) {
            return variable == "TERM" ? std::optional<std::string>(name) : std::nullopt;
        };
        auto description = terminfo::description_from_environment(environment, std::nullopt);
        ASSERT_TRUE(description.has_value());
        // An absent colors number is compared as -1.
        EXPECT_EQ(description->number("colors").value_or(-1), loaded->colors);
        for (const char* capability : {"setaf", "setab", "sgr0", "sgr", "op"}) {
            // A null pointer on our side and a missing key on the reference side both become
            // nullopt, so presence is compared as well as text.
            const std::string* ours = description->string(capability);
            EXPECT_EQ(ours ? std::optional<std::string>(*ours) : std::nullopt,
                      loaded->strings.count(capability) ? std::optional<std::string>(loaded->strings.at(capability))
                                                        : std::nullopt)
                << capability;
        }
        ++compared;
    }
    EXPECT_GT(compared, 0u);
}

// What the tput program itself writes, for every installed terminal whose reset string carries
// padding: the reset that our terminal writes for TERM=name is byte for byte tput's `sgr0`.
TEST(TerminfoAgainstNcurses, PaddedResetsAreWrittenAsTputWritesThem) {
    std::set<std::string> names;
    for (const auto& file : installed_descriptions()) names.insert(file.name);
    std::size_t compared = 0;
    for (const auto& name : names) {
        // Only names made of these characters are put inside the single quotes of the shell
        // command.
        if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-._") !=
            std::string::npos) {
            continue;  // kept out of the shell command below
        }
        const settings::Lookup environment = [&name](const std::string& variable) {
            return variable == "TERM" ? std::optional<std::string>(name) : std::nullopt;
        };
        auto description = terminfo::description_from_environment(environment, std::nullopt);
        // Only descriptions that our lookup finds and whose sgr0 holds padding are compared with
        // tput.
        if (!description || !description->string("sgr0") || !has_padding(*description->string("sgr0"))) continue;
        SCOPED_TRACE(name);
        std::string ours;
        TerminfoTerminal terminal(std::move(*description), std::make_unique<StringSink>(ours));
        auto reset = terminal.reset_colours();
        if (!reset) {
            // A malformed string that only ncurses' leniency expands (see above).
            EXPECT_EQ(error_kind(reset.error().code()), ErrorKind::InvalidData);
            continue;
        }

        std::string theirs;
        // tput's stderr is discarded; only what it writes to stdout is read through the pipe.
        std::FILE* pipe = ::popen(("tput -T '" + name + "' sgr0 2>/dev/null").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[256];
        // Reads in 256-byte chunks until fread returns 0.
        for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) theirs.append(buffer, count);
        // A nonzero exit status means that tput refused the type, so the name is skipped and not
        // counted.
        if (::pclose(pipe) != 0) continue;  // a type that tput refuses
        EXPECT_EQ(ours, theirs);
        ++compared;
    }
    // Fails if no padded reset could be compared with tput at all.
    EXPECT_GT(compared, 0u);
    std::cout << "padded resets compared with tput: " << compared << '\n';
}

}  // namespace
}  // namespace harness
