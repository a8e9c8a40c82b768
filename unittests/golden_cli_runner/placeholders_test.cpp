#include "golden_cli/placeholders.h"

#include <algorithm>
#include <string_view>

#include <gtest/gtest.h>

#include "golden_cli/text_regex.h"
#include "golden_cli/transcript_bless.h"
#include "golden_cli/transcript_diff.h"
#include "golden_cli/transcript_match.h"
#include "harness/path_text.h"
#include "harness/temp_directory.h"
#include "platform/system_conventions.h"
#include "unittests/golden_cli/transcript_fixture.h"

namespace golden_cli {
namespace {

namespace fs = std::filesystem;

// Values whose paths do not exist, so no link is resolved: each is matched as written.
PlaceholderValues fixed_values() {
    const fs::path root = fs::temp_directory_path() / "golden_cli_placeholders_test_absent";
    return {root / "home.1", root / "cases", root / "cases" / "bin" / "kro"};
}

struct SubstituteRow {
    std::string_view text;
    std::string_view expected;  // with H, C and P standing for the three values
};
constexpr SubstituteRow substitute_rows[] = {
    {"plain", "plain"},
    {"%{home}", "H"},
    {"%{home}/notes.txt", "H/notes.txt"},
    {"--state=%{home} --from=%{cases}/in", "--state=H --from=C/in"},
    {"%{program}", "P"},
    {"%{unknown} %{ %{home", "%{unknown} %{ %{home"},
    {"%%{home}}", "%H}"},
};

std::string with_values(std::string_view text, const PlaceholderValues& values) {
    std::string result;
    for (char c : text) {
        if (c == 'H')
            result += harness::utf8_of(values.home);
        else if (c == 'C')
            result += harness::utf8_of(values.cases);
        else if (c == 'P')
            result += harness::utf8_of(*values.program);
        else
            result += c;
    }
    return result;
}

TEST(Placeholders, SubstitutesTheThreeNamesAndLeavesOtherTextAlone) {
    const PlaceholderValues values = fixed_values();
    const Placeholders placeholders(values);
    for (const SubstituteRow& row : substitute_rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(placeholders.substitute(row.text), with_values(row.expected, values));
    }
}

TEST(Placeholders, LeavesTheProgramWhenThereIsNone) {
    PlaceholderValues values = fixed_values();
    values.program.reset();
    EXPECT_EQ(Placeholders(values).substitute("%{program} %{home}"), "%{program} " + harness::utf8_of(values.home));
}

// What a program prints gets the placeholders back; the program lies inside the case directory,
// so the longest value that matches at a place wins.
TEST(Placeholders, NormalisesTheLongestValueAtEachPlace) {
    const PlaceholderValues values = fixed_values();
    const Placeholders placeholders(values);
    const struct {
        std::string_view printed;
        std::string_view normalised;
    } rows[] = {
        {"H\n", "%{home}\n"},
        {"wrote H/a and C/b\n", "wrote %{home}/a and %{cases}/b\n"},
        {"usage: P [options]\n", "usage: %{program} [options]\n"},
        {"C/binary", "%{cases}/binary"},
        {"no paths here", "no paths here"},
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.printed);
        EXPECT_EQ(placeholders.normalise(with_values(row.printed, values)), row.normalised);
    }
}

// A value is never part of a longer name: the home's last name is home.1, not home.12, and the
// program's kro, not kro_old (which lies in the case directory, whose rest of the path is written
// with / as normalise.separators says: \bin\kro_old on Windows).
TEST(Placeholders, NeverNormalisesPartOfAName) {
    const PlaceholderValues values = fixed_values();
    std::string rest = harness::utf8_of(*values.program).substr(harness::utf8_of(values.cases).size());
    std::replace(rest.begin(), rest.end(), '\\', '/');
    EXPECT_EQ(Placeholders(values).normalise(with_values("H2/x H.bak P_old\n", values)),
              with_values("H2/x ", values) + "%{home}.bak %{cases}" + rest + "_old\n");
}

// The suite's redactions come after the three paths, by the same rule: a value inside a path is
// taken by the path.
TEST(Placeholders, AppliesTheSuitesRedactionsAfterThePaths) {
    if (!TextRegex::available()) GTEST_SKIP() << "this build has no regular-expression engine";
    const PlaceholderValues values = fixed_values();
    RedactionSet suite;
    ASSERT_FALSE(suite.add("n", "\\d+"));
    ASSERT_FALSE(suite.add_secret("token", "s3cr3t"));
    const Placeholders placeholders(values, suite);
    EXPECT_EQ(placeholders.normalise(with_values("H/1 took 42 ms, s3cr3t\n", values)),
              "%{home}/%{n} took %{n} ms, %{token}\n");
    EXPECT_EQ(placeholders.mask("$ kro --token=s3cr3t"), "$ kro --token=%{token}");
}

// A home reached through a link (a linked temporary directory) is printed by getcwd with the
// link resolved; that spelling is the home too.
TEST(Placeholders, NormalisesAHomeWithItsLinksResolved) {
    const harness::TempDirectory scratch = harness::TempDirectory::create("golden_cli_test.").value();
    ASSERT_FALSE(scratch.make_directories("real/home"));
    std::error_code error;
    fs::create_directory_symlink(scratch.path() / "real", scratch.path() / "link", error);
    if (error) GTEST_SKIP() << "no directory links here: " << error.message();
    const PlaceholderValues values{scratch.path() / "link" / "home", scratch.path() / "cases", std::nullopt};
    const std::string resolved = harness::utf8_of(fs::canonical(scratch.path() / "real" / "home"));
    EXPECT_EQ(Placeholders(values).normalise(resolved + "\n" + harness::utf8_of(values.home) + "\n"),
              "%{home}\n%{home}\n");
}

struct NormalisationRow {
    std::string_view why;
    Normalisation normalisation;
    std::string_view printed;  // with H, C and P standing for the three values
    std::string_view normalised;
    bool windows_program = false;  // the program's file is kro.exe
};

const NormalisationRow normalisation_rows[] = {
    {"CR is kept by default", {}, "a\r\nb\r\n", "a\r\nb\r\n"},
    {"crlf: each CR before a LF goes, a lone CR stays", {.crlf = true}, "a\r\nx\ry\r\n\r", "a\nx\ry\n\r"},
    {"crlf: before the redactions", {.crlf = true}, "H\r\n", "%{home}\n"},
    {"separators: the rest of a path after a placeholder", {}, "H\\sub\\f.txt x\\y\n", "%{home}/sub/f.txt x\\y\n"},
    {"separators: a quote ends the path", {}, "'C\\a\\b' \"H\\c\"\\d", "'%{cases}/a/b' \"%{home}/c\"\\d"},
    {"separators: only right after the placeholder", {}, "H.bak\\x", "%{home}.bak\\x"},
    {"separators off", {.separators = false}, "H\\sub", "%{home}\\sub"},
    {"exe is off by default", {}, "kro: usage\n", "kro: usage\n"},
    {"exe: the name with or without .exe",
     {.exe = true},
     "kro: usage; kro.exe -h; kro.Exe; KRO; kro_old; P\n",
     "kro%{exe}: usage; kro%{exe} -h; kro%{exe}; KRO; kro_old; %{program}\n"},
    {"exe: a program whose file is kro.exe", {.exe = true}, "kro.exe kro P", "kro%{exe} kro%{exe} %{program}", true},
    {"exe: never part of a word; . ends one", {.exe = true}, "kro.exes xkro kro2", "kro%{exe}.exes xkro kro2"},
};

TEST(Placeholders, NormalisesCarriageReturnsSeparatorsAndTheExeSuffixAsConfigured) {
    for (const NormalisationRow& row : normalisation_rows) {
        SCOPED_TRACE(row.why);
        PlaceholderValues values = fixed_values();
        if (row.windows_program) values.program = values.cases / "bin" / "kro.exe";
        const Placeholders placeholders(values, {}, row.normalisation);
        EXPECT_EQ(placeholders.normalise(with_values(row.printed, values)), row.normalised);
    }
}

// %{exe} in what a command is given is the platform's suffix, and only with the key.
TEST(Placeholders, SubstitutesTheExeSuffixOnlyWithTheKey) {
    const PlaceholderValues values = fixed_values();
    EXPECT_EQ(Placeholders(values, {}, {.exe = true}).substitute("tool%{exe}"),
              "tool" + std::string(harness::platform::executable_suffix()));
    EXPECT_EQ(Placeholders(values).substitute("tool%{exe}"), "tool%{exe}");
    EXPECT_EQ(Placeholders(values, {}, {.exe = true}).substitute_exe("a%{exe} %{home} b%{exe}"),
              "a" + std::string(harness::platform::executable_suffix()) + " %{home} b" +
                  std::string(harness::platform::executable_suffix()));
    EXPECT_EQ(Placeholders(values).substitute_exe("a%{exe}"), "a%{exe}");
}

struct CheckRow {
    std::string_view why;
    Normalisation normalisation;
    std::string_view transcript;
    std::string_view printed;  // with H standing for the home
    bool matches;
    std::string_view diff;     // when it does not match
    std::string_view blessed;  // what bless writes
};

const CheckRow check_rows[] = {
    {"crlf: CR LF printed matches > lines, and bless keeps them",
     {.crlf = true},
     "$ run\n> a\n> b\n",
     "a\r\nb\r\n",
     true,
     "",
     "$ run\n> a\n> b\n"},
    {"without crlf the CR is printed and bless writes it escaped",
     {},
     "$ run\n> a\n",
     "a\r\n",
     false,
     "$ run\n- > a\n+ >\\ a\\r\\n",
     "$ run\n>\\ a\\r\\n\n"},
    {"separators: a Windows path below the home matches the / form",
     {},
     "$ run\n> %{home}/sub/f.txt\n",
     "H\\sub\\f.txt\n",
     true,
     "",
     "$ run\n> %{home}/sub/f.txt\n"},
    {"exe: bless writes kro%{exe}, never kro.exe",
     {.exe = true},
     "$ run\n> usage: kro\n",
     "usage: kro.exe\n",
     false,
     "$ run\n- > usage: kro\n+ > usage: kro%{exe}",
     "$ run\n> usage: kro%{exe}\n"},
};

// Normalised output against a transcript: the match, the diff and bless, byte for byte.
TEST(Placeholders, NormalisedOutputIsMatchedDiffedAndBlessedByteForByte) {
    for (const CheckRow& row : check_rows) {
        SCOPED_TRACE(row.why);
        const PlaceholderValues values = fixed_values();
        const Placeholders placeholders(values, {}, row.normalisation);
        const Transcript transcript = testing_support::parsed(row.transcript);
        ASSERT_EQ(transcript.commands.size(), 1u);
        const CommandOutcome outcome{placeholders.normalise(with_values(row.printed, values)), "", 0};
        EXPECT_EQ(command_matches(transcript.commands[0], outcome, {}), row.matches);
        if (!row.matches) {
            EXPECT_EQ(command_diff(transcript.commands[0], outcome, {}), row.diff);
        }
        EXPECT_EQ(bless_transcript(transcript, std::vector{outcome}, {}).text, row.blessed);
    }
}

}  // namespace
}  // namespace golden_cli
