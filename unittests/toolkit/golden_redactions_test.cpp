// A suite's redactions: values named in code become %{name} in what a run gave, before the golden
// check compares it and before bless writes it.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "harness/golden.h"
#include "harness/output_redactions.h"
#include "harness/temp_directory.h"
#include "unittests/toolkit/golden_test_support.h"

namespace harness {
namespace {

namespace fs = std::filesystem;
using testing::failure_of;

// One redaction: the placeholder name and the literal value that the placeholder replaces.
struct Value {
    std::string_view name;
    std::string_view value;
};

// One case: values added in order, the text a run printed, and the text after redaction.
struct ApplyRow {
    std::string_view why;
    std::vector<Value> values;
    std::string_view printed;
    std::string_view redacted;
};

// A match counts only where it neither starts nor ends inside a longer word: in "abab ab" the
// first "ab" is followed by "a", so it is skipped and only the last "ab" is replaced. In
// "/tmp/x.bak" the dot ends the value, so it matches.
const ApplyRow apply_rows[] = {
    {"every occurrence", {{"input", "/src/input"}}, "/src/input/a /src/input/b\n", "%{input}/a %{input}/b\n"},
    {"never the start of a longer name",
     {{"tmp", "/tmp/x"}},
     "/tmp/xy/f /tmp/x.bak /tmp/x",
     "/tmp/xy/f %{tmp}.bak %{tmp}"},
    {"never the end of a longer name", {{"host", "box"}}, "sandbox box_1 box", "sandbox box_1 %{host}"},
    {"a match that cuts a word is passed over for a later one", {{"n", "ab"}}, "abab ab", "abab %{n}"},
    {"the longest value at one place wins",
     {{"root", "/src"}, {"input", "/src/input"}},
     "/src/input/a /src/b",
     "%{input}/a %{root}/b"},
    {"of two as long, the one added first", {{"first", "x y"}, {"second", "x y"}}, "x y", "%{first}"},
    {"the leftmost wins over a longer one after it", {{"pair", "a b"}, {"triple", "b c d"}}, "a b c d", "%{pair} c d"},
    {"an empty value is ignored", {{"none", ""}}, "text", "text"},
    {"bytes that are not UTF-8 around a match", {{"v", "1.2"}}, "\xff 1.2 \xfe", "\xff %{v} \xfe"},
};

TEST(OutputRedactions, ReplacesEachValueByItsPlaceholderByTheRules) {
    for (const ApplyRow& row : apply_rows) {
        SCOPED_TRACE(row.why);
        OutputRedactions redactions;
        // A fresh OutputRedactions per row keeps values from carrying over between rows.
        for (const Value& value : row.values) redactions.add_value(value.name, value.value);
        EXPECT_EQ(redactions.apply(row.printed), row.redacted);
    }
}

std::optional<std::string> contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The check compares the redacted bytes, its message shows them, and bless writes them: the file
// never holds the value.
TEST(OutputRedactions, TheGoldenCheckComparesAndBlessesTheRedactedBytes) {
    const TempDirectory root = TempDirectory::create("golden_redactions_test.").value();
    ASSERT_FALSE(root.make_directories("golden"));
    GoldenSetup setup;
    setup.settings_prefix = "SORT_SUITE_";
    setup.directory = root.path() / "golden";
    // Every occurrence of the value in output becomes %{scratch} before the comparison.
    setup.redactions.add_value("scratch", "/tmp/run.1234");
    GoldenSuite suite(setup);
    const std::string printed = "wrote /tmp/run.1234/out.txt\n";
    const auto check = [&](std::string_view bytes) {
        return failure_of([&] { check_eq(RunBytes{to_bytes(bytes), 0}, suite.read_stdout("case")); });
    };

    GoldenSettings bless;
    bless.bless = true;
    suite.install(bless);
    EXPECT_FALSE(check(printed));
    // The blessed file holds the placeholder, so it does not depend on the run's own directory.
    EXPECT_EQ(contents(root.path() / "golden" / "case.stdout"), "wrote %{scratch}/out.txt\n");

    GoldenSettings with_diff;
    with_diff.diff = true;
    suite.install(with_diff);
    EXPECT_FALSE(check(printed));
    const auto failure = check("wrote /tmp/run.1234/other.txt\n");
    ASSERT_TRUE(failure);
    // The mismatch message and its diff show the redacted text; the raw value appears nowhere in
    // them.
    EXPECT_NE(failure->message().find("%{scratch}/other.txt"), std::string::npos) << failure->message();
    EXPECT_EQ(failure->message().find("/tmp/run.1234"), std::string::npos) << failure->message();
}

}  // namespace
}  // namespace harness
