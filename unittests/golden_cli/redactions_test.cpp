// Redactions: named patterns, values and secrets replaced by their placeholders in what a command
// printed, by one rule for all of them.
#include "golden_cli/redactions.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "golden_cli/text_regex.h"
#include "golden_cli/transcript_bless.h"
#include "golden_cli/transcript_diff.h"
#include "golden_cli/transcript_match.h"
#include "transcript_fixture.h"

namespace golden_cli {
namespace {

using testing_support::parsed;

// With `value` false the entry goes to `add`, which checks the name and compiles the pattern; with
// `value` true it goes to `add_value`, with the placeholder written out in full, as in "%{home}".
struct Entry {
    std::string_view name;  // a pattern's name, or a value's placeholder when `value` is set
    std::string_view pattern_or_value;
    bool value = false;
};

// Entries are added in the order given, which decides ties, since of two equally long matches the
// one added first wins. A refused pattern is reported with its message and the loop goes on, so
// the set holds every entry that was accepted.
RedactionSet set_of(const std::vector<Entry>& entries) {
    RedactionSet set;
    for (const Entry& entry : entries) {
        if (entry.value) {
            set.add_value(entry.name, entry.pattern_or_value);
        } else if (auto problem = set.add(entry.name, entry.pattern_or_value)) {
            ADD_FAILURE() << problem.message();
        }
    }
    return set;
}

// One case of `apply`: the entries of a set, what a command printed, and what `apply` must turn it
// into.
struct ApplyRow {
    std::string_view why;
    std::vector<Entry> entries;
    std::string printed;
    std::string redacted;
};

const std::vector<ApplyRow>& apply_rows() {
    // The 40 'c' bytes fit [0-9a-f]{40} exactly; the second row adds "d" to make one 41-byte word
    // that no 40-byte match may cut.
    static const std::string sha(40, 'c');
    // One trace: in "v 1.25 and 7", at "1" both \d+ ("1", ended by the dot) and the version
    // pattern ("1.25") match, and the longer one wins; "7" only fits \d+. In "a b c d", "a b" at
    // byte 0 wins, and the triple's match at byte 2 falls inside it, so it is never tried.
    static const std::vector<ApplyRow> rows = {
        {"every match of a pattern",
         {{"sha", "[0-9a-f]{40}"}},
         "a " + sha + "\nb " + sha + "\n",
         "a %{sha}\nb %{sha}\n"},
        {"never the start of a longer word", {{"sha", "[0-9a-f]{40}"}}, sha + "d\n", sha + "d\n"},
        {"never the end of a longer word", {{"sha", "[0-9a-f]{40}"}}, "x" + sha, "x" + sha},
        {"punctuation ends a word", {{"date", "\\d{4}-\\d\\d-\\d\\d"}}, "on 2026-12-18.\n", "on %{date}.\n"},
        {"the longest match at one place wins",
         {{"number", "\\d+"}, {"version", "\\d+\\.\\d+"}},
         "v 1.25 and 7\n",
         "v %{version} and %{number}\n"},
        {"of two as long, the one added first", {{"first", "[a-z]+"}, {"second", "[a-c]+"}}, "abc\n", "%{first}\n"},
        {"the leftmost match wins over a longer one after it",
         {{"pair", "a b"}, {"triple", "b c d"}},
         "a b c d",
         "%{pair} c d"},
        {"a group replaces only its part; the whole match keeps words whole",
         {{"id", "build-(\\d+)"}},
         "build-1234 done, build-56x not\n",
         "build-%{id} done, build-56x not\n"},
        {"a value stops at a path boundary",
         {{"%{home}", "/tmp/x", true}},
         "/tmp/x/file /tmp/xy/file /tmp/x.old /tmp/x\n",
         "%{home}/file /tmp/xy/file %{home}.old %{home}\n"},
        {"a value and a pattern compete at one place",
         {{"%{home}", "/tmp/x", true}, {"tmp", "/tmp/[a-z]+/[a-z]+"}},
         "/tmp/x /tmp/x/notes\n",
         "%{home} %{tmp}\n"},
        {"what a match covers is not scanned again", {{"word", "ab"}, {"inner", "b c"}}, "ab c", "%{word} c"},
        {"bytes that are not UTF-8 around a match", {{"n", "\\d+"}}, "\xff 12 \xfe", "\xff %{n} \xfe"},
        {"no entries, no change", {}, "anything 123\n", "anything 123\n"},
    };
    return rows;
}

// Every row builds a fresh set, so no entry carries over from one row to the next.
TEST(Redactions, ReplacesEachMatchByItsPlaceholder) {
    if (!TextRegex::available()) GTEST_SKIP() << "this build has no regular-expression engine";
    for (const ApplyRow& row : apply_rows()) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(set_of(row.entries).apply(row.printed), row.redacted);
    }
}

// A match cut short by a word is searched for again after that word, not at every byte of it.
TEST(Redactions, PassesOverALongWordThatNoMatchMayCut) {
    if (!TextRegex::available()) GTEST_SKIP() << "this build has no regular-expression engine";
    // 4 << 20 is 4194304 bytes of one hex word, so every 40-byte window fits the pattern but is
    // cut by its neighbours, and the output must come back unchanged. Trying again at each byte
    // would repeat the search about four million times.
    const std::string hex(4 << 20, 'e');
    EXPECT_EQ(set_of({{"sha", "[0-9a-f]{40}"}}).apply(hex + "\n"), hex + "\n");
}

// Names are checked before patterns, even in a build with no engine. The message ends with the
// name as given, so the empty name leaves it ending in ": ".
TEST(Redactions, RefusesBadNamesAndPatterns) {
    RedactionSet set;
    EXPECT_EQ(set.add("", "x").message(),
              "expected a redaction name of letters, digits, _ and -, starting with a letter: ");
    EXPECT_EQ(set.add("1st", "x").message(),
              "expected a redaction name of letters, digits, _ and -, starting with a letter: 1st");
    EXPECT_EQ(set.add("a}b", "x").message(),
              "expected a redaction name of letters, digits, _ and -, starting with a letter: a}b");
    // Without an engine, a valid name still fails when its pattern compiles, at byte 1. The test
    // stops here because every later check needs an accepted pattern.
    if (!TextRegex::available()) {
        EXPECT_EQ(set.add("sha", "x").message(),
                  "expected a regular expression for the redaction sha at byte 1 of its pattern: "
                  "regular-expression lines are not available in this build");
        return;
    }
    // An accepted entry gives back an empty result, and after that "sha" is taken, so the next
    // `add` with that name is refused.
    EXPECT_FALSE(set.add("sha", "[0-9a-f]{40}"));
    EXPECT_EQ(set.add("sha", "x").message(), "expected one redaction named sha");
    EXPECT_EQ(set.add("open", "ab(c").message(),  // RE2 names the whole pattern here
              "expected a regular expression for the redaction open at byte 1 of its pattern: missing ): ab(c");
    // "a*" is refused because it matches the empty text.
    EXPECT_EQ(set.add("stars", "a*").message(),
              "expected a pattern that does not match the empty text for the redaction stars");
    // Secrets share one set of names with patterns.
    EXPECT_EQ(set.add_secret("sha", "v").message(), "expected one redaction named sha");
    // Of all the entries above, only sha was accepted, and "x" has no 40 hex bytes, so the text
    // stays as it was.
    EXPECT_EQ(set.apply("x"), "x");
}

TEST(Redactions, HidesASecretInOutputAndEverywhereInWhatReportsPrint) {
    RedactionSet set;
    ASSERT_FALSE(set.add_secret("token", "s3cr3t"));
    // A secret with an empty value is accepted; the last check shows it puts no placeholder
    // anywhere.
    ASSERT_FALSE(set.add_secret("unset", ""));
    // Inside a word too: bless writes what apply() leaves, and must never write the value.
    EXPECT_EQ(set.apply("Bearer s3cr3t\nxs3cr3ty\n"), "Bearer %{token}\nx%{token}y\n");
    // `mask` covers the text that reports print, such as the command line. Two copies side by side
    // give two placeholders, because the scan resumes right after each match.
    EXPECT_EQ(set.mask("$ curl -H 'Authorization: s3cr3t' x=s3cr3ts3cr3t"),
              "$ curl -H 'Authorization: %{token}' x=%{token}%{token}");
    EXPECT_EQ(set.mask("nothing to hide"), "nothing to hide");
}

// Redacted output against a transcript that writes the placeholders: the match, the diff and bless,
// byte for byte.
TEST(Redactions, ExpectedLinesAndBlessWriteThePlaceholder) {
    if (!TextRegex::available()) GTEST_SKIP() << "this build has no regular-expression engine";
    const RedactionSet set = set_of({{"sha", "[0-9a-f]{40}"}, {"date", "\\d{4}-\\d\\d-\\d\\d"}});
    const std::string sha(40, 'a');
    // The placeholders are written into the `>` lines as literal text, and `>~ \s+.*` takes the
    // indented "    fix".
    const Transcript transcript = parsed("$ git log -1\n> commit %{sha}\n> Date: %{date}\n>~ \\s+.*\n");
    const TranscriptCommand& command = transcript.commands.at(0);

    // `apply` turns the hex and the date into "%{sha}" and "%{date}", so each printed line equals
    // its expected line and bless returns the transcript unchanged.
    const CommandOutcome same{set.apply("commit " + sha + "\nDate: 2026-12-18\n    fix\n"), "", 0};
    EXPECT_TRUE(command_matches(command, same, {}));
    EXPECT_EQ(bless_transcript(transcript, std::vector{same}, {}).text,
              "$ git log -1\n> commit %{sha}\n> Date: %{date}\n>~ \\s+.*\n");

    // With "1" after it the hex word is 41 bytes, so no match may cut it and it stays raw. The
    // diff shows that line as changed and keeps the other two, and bless writes the raw hex while
    // keeping the lines that still match.
    const CommandOutcome changed{set.apply("commit " + sha + "1\nDate: 2026-12-18\n    fix\n"), "", 0};
    EXPECT_EQ(command_diff(command, changed, {}),
              "$ git log -1\n- > commit %{sha}\n+ > commit " + sha + "1\n  > Date: %{date}\n  >~ \\s+.*");
    EXPECT_EQ(bless_transcript(transcript, std::vector{changed}, {}).text,
              "$ git log -1\n> commit " + sha + "1\n> Date: %{date}\n>~ \\s+.*\n");
}

}  // namespace
}  // namespace golden_cli
