// golden_cli.toml: every key read, nearer files over farther ones key by key, and each bad file
// named with its line, column and what is wrong.
#include "golden_cli/suite_config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "golden_cli/text_regex.h"
#include "harness/setting_value.h"
#include "harness/temp_directory.h"

namespace golden_cli {
namespace {

namespace fs = std::filesystem;

// Parses text as the config at file. On an error it records a non-fatal failure with the message
// and returns a default SuiteConfig, so the caller's expectations fail against defaults instead of
// the test stopping. The default file sits in /suite, so relative paths in the text resolve
// against /suite.
SuiteConfig read_good(std::string_view text, const fs::path& file = "/suite/golden_cli.toml") {
    auto result = read_suite_config(text, file);
    // An error holds the whole message, file name and position included, so showing it is enough
    // to locate the bad key.
    if (!result) {
        ADD_FAILURE() << result.error().message();
        return {};
    }
    // The result is an rvalue here, so the SuiteConfig is moved out rather than copied.
    return std::move(result).value();
}

// Every supported key is set at once, so a key that is read but stored in the wrong field shows up
// as a mismatch.
TEST(SuiteConfig, ReadsEveryKey) {
    const SuiteConfig config = read_good(
        "program = \"../bin/tool\"\n"
        "time-limit = \"2500ms\"\n"
        "environment = \"inherit\"\n"
        "shell = [\"bash\", \"-c\"]\n"
        "merge-stderr = true\n"
        "fixtures = \"data\"\n"
        "requires = [\"sqlite3\", \"jq\"]\n"
        "platform = \"posix\"\n"
        "requires-env = [\"DISPLAY\"]\n"
        "[env]\n"
        "set = { LANG = \"C.UTF-8\", EDITOR = \"true\" }\n"
        "remove = [\"PAGER\"]\n");
    // The relative program path is resolved against the file's directory with the ".." folded
    // away: /suite and ../bin/tool give /bin/tool, and fs::path equality would not hold for an
    // unfolded /suite/../bin/tool.
    EXPECT_EQ(config.program, fs::path("/bin/tool"));
    // The text "2500ms" becomes 2500 milliseconds; the unit is part of the string, not a separate
    // key.
    EXPECT_EQ(config.time_limit, std::chrono::milliseconds{2500});
    EXPECT_EQ(config.environment_mode, EnvironmentMode::Inherit);
    EXPECT_EQ(config.shell, (std::vector<std::string>{"bash", "-c"}));
    EXPECT_EQ(config.merge_stderr, true);
    // Like program, fixtures is taken relative to the file's directory: data under /suite gives
    // /suite/data.
    EXPECT_EQ(config.fixtures, fs::path("/suite/data"));
    // The keys requires, platform and requires-env are gathered under conditions(). The single
    // platform string becomes a one-element vector.
    EXPECT_EQ(config.conditions().programs, (std::vector<std::string>{"sqlite3", "jq"}));
    EXPECT_EQ(config.conditions().platforms, std::vector<std::string>{"posix"});
    EXPECT_EQ(config.conditions().variables, std::vector<std::string>{"DISPLAY"});
    // The set table is a std::map, so the expected value does not depend on the inline table's
    // order (LANG before EDITOR).
    EXPECT_EQ(config.set_environment, (std::map<std::string, std::string>{{"EDITOR", "true"}, {"LANG", "C.UTF-8"}}));
    EXPECT_EQ(config.remove_environment, std::vector<std::string>{"PAGER"});
}

// Two files read from different directories are combined with the nearer one second.
TEST(SuiteConfig, ANearerFileOverridesKeyByKey) {
    const SuiteConfig farther =
        read_good("time-limit = \"1s\"\nshell = [\"sh\", \"-c\"]\n[env.set]\nA = \"far\"\nB = \"far\"\n");
    const SuiteConfig nearer =
        read_good("time-limit = \"2s\"\n[env.set]\nB = \"near\"\n", "/suite/sub/golden_cli.toml");
    // Argument order decides the winner: layer(farther, nearer) takes each key the nearer file
    // sets and keeps the farther value for every other key.
    const SuiteConfig both = layer(farther, nearer);
    // The 2s from the nearer file replaces the farther 1s.
    EXPECT_EQ(both.time_limit, std::chrono::seconds{2});
    // The nearer file has no shell, so the farther one survives.
    EXPECT_EQ(both.shell, (std::vector<std::string>{"sh", "-c"}));
    // env.set merges variable by variable: A stays far, and B is replaced by near instead of the
    // whole table being swapped.
    EXPECT_EQ(both.set_environment, (std::map<std::string, std::string>{{"A", "far"}, {"B", "near"}}));
    // Neither file sets merge-stderr, so it stays an empty optional: "not given" differs from
    // false, which is what lets layering tell an unset key from a set one.
    EXPECT_FALSE(both.merge_stderr.has_value());
}

TEST(SuiteConfig, ReadsRedactionsInFileOrderAndLayersThemByName) {
    // Redaction patterns are compiled when read, so without an engine every redaction test is
    // skipped rather than failed.
    if (!TextRegex::available()) GTEST_SKIP() << "this build has no regular-expression engine";
    // The [redact] values show both TOML quoting styles. The literal string in single quotes keeps
    // its backslashes as written, so \d reaches the pattern unchanged.
    const SuiteConfig farther = read_good(
        "[redact]\n"
        "sha = \"[0-9a-f]{40}\"\n"
        "date = '\\d{4}-\\d\\d-\\d\\d'\n"
        "[redact.env]\n"
        "token = \"API_TOKEN\"\n");
    // In the file's order, not the alphabet's.
    EXPECT_EQ(farther.redactions, (std::vector<RedactionKey>{{"sha", "[0-9a-f]{40}", false},
                                                             {"date", "\\d{4}-\\d\\d-\\d\\d", false},
                                                             {"token", "API_TOKEN", true}}));
    // The nearer file redefines sha and adds build.
    const SuiteConfig nearer =
        read_good("[redact]\nbuild = 'build-(\\d+)'\nsha = '[0-9a-f]{7}'\n", "/suite/sub/golden_cli.toml");
    // A redefined name keeps the slot of its first definition (sha stays first, now with 7 hex
    // digits). A new name such as build is appended after all farther entries.
    EXPECT_EQ(layer(farther, nearer).redactions, (std::vector<RedactionKey>{{"sha", "[0-9a-f]{7}", false},
                                                                            {"date", "\\d{4}-\\d\\d-\\d\\d", false},
                                                                            {"token", "API_TOKEN", true},
                                                                            {"build", "build-(\\d+)", false}}));
    // A nearer file may turn a pattern into a secret of the same name, and the reverse.
    const SuiteConfig secret = read_good("[redact.env]\nsha = \"GIT_SHA\"\n", "/suite/sub/golden_cli.toml");
    // The third field of RedactionKey marks a secret taken from a variable. The layered sha keeps
    // its first position but becomes that kind.
    EXPECT_EQ(layer(farther, secret).redactions.front(), (RedactionKey{"sha", "GIT_SHA", true}));
}

// Each normalise flag is an optional of its own, so layering replaces them one at a time.
TEST(SuiteConfig, ReadsTheNormaliseKeysAndLayersThemOneByOne) {
    const SuiteConfig farther = read_good("[normalise]\ncrlf = true\nseparators = false\n");
    EXPECT_EQ(farther.normalise_crlf, true);
    EXPECT_EQ(farther.normalise_separators, false);
    // A flag the file does not mention is left unset, not false.
    EXPECT_FALSE(farther.normalise_exe.has_value());
    // The dotted keys at the top level are read the same as a [normalise] table. Here crlf is
    // overridden, separators is kept from farther, and exe is added.
    const SuiteConfig both = layer(farther, read_good("normalise.exe = true\nnormalise.crlf = false\n"));
    EXPECT_EQ(both.normalise_crlf, false);
    EXPECT_EQ(both.normalise_separators, false);
    EXPECT_EQ(both.normalise_exe, true);
}

// Patterns match the output, and secrets are looked up by variable name when the set is built.
TEST(SuiteConfig, TheRedactionSetTakesTheSecretsFromTheEnvironment) {
    if (!TextRegex::available()) GTEST_SKIP() << "this build has no regular-expression engine";
    const SuiteConfig config =
        read_good("[redact]\nnumber = '\\d+'\n[redact.env]\ntoken = \"API_TOKEN\"\nunset = \"NOT_SET\"\n");
    // Only API_TOKEN has a value; every other name, NOT_SET included, yields an empty
    // SettingValue.
    const harness::settings::Lookup environment = [](const std::string& name) {
        return name == "API_TOKEN" ? harness::SettingValue(std::string("hunter2")) : harness::SettingValue();
    };
    // The set is built even though the variable for unset has no value, so a missing secret does
    // not make redaction_set fail.
    auto set = config.redaction_set(environment);
    ASSERT_TRUE(set.has_value()) << set.error().message();
    // Each match is replaced by %{name}: the digits 42 by %{number} and the secret's value by
    // %{token}.
    EXPECT_EQ(set.value().apply("id 42 key hunter2\n"), "id %{number} key %{token}\n");
    // The secret's value is masked in a command line as well.
    EXPECT_EQ(set.value().mask("$ login hunter2"), "$ login %{token}");
}

// One malformed file and the message expected for it.
struct BadFileRow {
    std::string_view text;
    // The expected text has the form line:column: what is wrong.
    std::string_view message;  // after "<file>:"
};

// Unknown keys are placed at column 1 of the key. Wrong values are placed at the first character
// of the value: in time-limit = 10 the ten starts at column 14 after the 13 characters of the key,
// spaces and =. The last two rows carry the TOML parser's own wording. A name used in both
// [redact] and [redact.env] is reported at its second definition.
constexpr BadFileRow bad_file_rows[] = {
    {"colour = \"red\"\n", "1:1: unknown key colour"},
    {"\n[env]\nsett = {}\n", "3:1: unknown key env.sett"},
    {"[normalise]\ncrlf = \"yes\"\n", "2:8: expected a boolean for normalise.crlf, not a string"},
    {"[normalise]\ntabs = true\n", "2:1: unknown key normalise.tabs"},
    {"redact = 1\n", "1:10: expected a table of patterns for redact, not an integer"},
    {"[redact]\nx = 1\n", "2:5: expected a pattern string for redact.x, not an integer"},
    {"[redact]\n\"2x\" = \"x\"\n",
     "2:1: expected a redaction name of letters, digits, _ and -, starting with a letter: 2x"},
    {"[redact]\nenv = \"X\"\n", "2:7: expected a table of variable names for redact.env, not a string"},
    {"[redact.env]\ntoken = 3\n", "2:9: expected a variable name for redact.env.token, not an integer"},
    {"[redact.env]\ntoken = \"API-TOKEN\"\n",
     "2:9: expected a variable name, a letter or _ and then letters, digits and _, for redact.env.token, not "
     "\"API-TOKEN\""},
    {"[redact.env]\ntoken = \"API_TOKEN\"\n[redact]\ntoken = \"t[0-9]+\"\n", "4:1: expected one redaction named token"},
    {"env = 3\n", "1:7: expected a table for env, not an integer"},
    {"time-limit = 10\n", "1:14: expected a string such as \"10s\" or \"500ms\" for time-limit, not an integer"},
    {"time-limit = \"10\"\n", "1:14: expected a time limit above zero, a whole number with its unit: 10s or 500ms"},
    {"program = \"\"\n", "1:11: expected a non-empty path string for program, not a string"},
    {"program = true\n", "1:11: expected a non-empty path string for program, not a boolean"},
    {"shell = \"sh -c\"\n", "1:9: expected an array of non-empty strings for shell, not a string"},
    {"shell = []\n", "1:9: expected an array of non-empty strings for shell, not an array"},
    {"shell = [\"sh\", 1]\n", "1:9: expected an array of non-empty strings for shell, not an array"},
    {"merge-stderr = \"yes\"\n", "1:16: expected a boolean for merge-stderr, not a string"},
    {"environment = \"dirty\"\n", "1:15: expected \"clean\" or \"inherit\" for environment, not \"dirty\""},
    {"platform = \"linux\"\n", "1:12: expected \"posix\" or \"windows\" for platform, not \"linux\""},
    {"requires = [\"\"]\n", "1:12: expected an array of non-empty strings for requires, not an array"},
    {"[env.set]\nA = 1\n", "2:5: expected a string for env.set.A, not an integer"},
    {"[env]\nset = [\"A=1\"]\n", "2:7: expected a table of strings for env.set, not an array"},
    {"[env.set]\n\"A-B\" = \"x\"\n",
     "2:1: expected a variable name, a letter or _ and then letters, digits and _, not env.set.A-B"},
    {"program = \n", "1:11: Error while parsing key-value pair: expected value, saw '\\n'"},
    {"a = 1\na = 2\n", "2:5: Error while parsing key-value pair: cannot redefine existing integer 'a'"},
};

// Each row is checked against the full message with the file name in front.
TEST(SuiteConfig, ABadFileIsNamedWithLineColumnAndMessage) {
    for (const BadFileRow& row : bad_file_rows) {
        SCOPED_TRACE(row.text);
        // The path is given relative and must appear in the message exactly as passed.
        auto result = read_suite_config(row.text, "cases/golden_cli.toml");
        // ASSERT inside the loop ends the whole test at the first row that unexpectedly parses;
        // SCOPED_TRACE names that row.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), "cases/golden_cli.toml:" + std::string(row.message));
    }
}

// The engine's own verdicts on patterns, where the build has one.
constexpr BadFileRow bad_pattern_rows[] = {
    {"[redact]\nsha = \"[0-9a-f\"\n",
     "2:7: expected a regular expression for the redaction sha at byte 1 of its pattern: missing ]: [0-9a-f"},
    {"[redact]\nany = \".*\"\n", "2:7: expected a pattern that does not match the empty text for the redaction any"},
};

// These messages come from the regular-expression engine, so they need it present.
TEST(SuiteConfig, ABadRedactionPatternIsNamedAtItsValue) {
    if (!TextRegex::available()) GTEST_SKIP() << "this build has no regular-expression engine";
    for (const BadFileRow& row : bad_pattern_rows) {
        SCOPED_TRACE(row.text);
        // The position points at the pattern's value (column 7 after sha = ), while the byte
        // offset inside the pattern comes from the engine.
        auto result = read_suite_config(row.text, "cases/golden_cli.toml");
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), "cases/golden_cli.toml:" + std::string(row.message));
    }
}

// Files are read from the root down to the case directory and layered with each nearer file
// winning.
TEST(SuiteConfigs, LayersTheFilesFromTheCaseDirectoryDown) {
    auto made = harness::TempDirectory::create("suite_config_test.", "configs");
    ASSERT_TRUE(made.has_value());
    const harness::TempDirectory scratch = std::move(made).value();
    // The helpers return an error value, and false here means success.
    ASSERT_FALSE(scratch.make_directories("cases/a/b"));
    // This file sits above the root and is not valid TOML, so every lookup succeeding shows that
    // nothing above root is read.
    ASSERT_FALSE(scratch.write_file("golden_cli.toml", "not read = at all"));
    ASSERT_FALSE(scratch.write_file("cases/golden_cli.toml", "time-limit = \"1s\"\nfixtures = \"f\"\n"));
    ASSERT_FALSE(scratch.write_file("cases/a/b/golden_cli.toml", "time-limit = \"3s\"\n"));
    SuiteConfigs configs;
    const fs::path root = scratch.path() / "cases";
    // For cases/a/b the layers are cases and then cases/a/b, since cases/a has no file yet.
    auto deep = configs.for_directory(root, root / "a" / "b");
    ASSERT_TRUE(deep.has_value()) << deep.error().message();
    EXPECT_EQ(deep.value().time_limit, std::chrono::seconds{3});
    // The fixtures path comes from the cases file, so it resolves against that file's directory
    // (root/f), not the directory asked for.
    EXPECT_EQ(deep.value().fixtures, root / "f");
    // The same SuiteConfigs object serves a second directory. Only cases/golden_cli.toml applies,
    // so the limit is 1s.
    auto middle = configs.for_directory(root, root / "a");
    ASSERT_TRUE(middle.has_value());
    EXPECT_EQ(middle.value().time_limit, std::chrono::seconds{1});

    // The file now in cases/a has a time limit without quotes, which must be rejected.
    ASSERT_FALSE(scratch.write_file("cases/a/golden_cli.toml", "time-limit = 3\n"));
    // A new SuiteConfigs reads the tree again with the bad file in the middle layer.
    SuiteConfigs fresh;
    auto bad = fresh.for_directory(root, root / "a" / "b");
    ASSERT_FALSE(bad.has_value());
    // The message names the bad file relative to root with the platform's separator. It is
    // searched for rather than compared, because only this part of the message is fixed.
    const std::string file = (fs::path("a") / "golden_cli.toml").string();
    EXPECT_NE(bad.error().message().find(file + ":1:14: expected a string"), std::string::npos)
        << bad.error().message();
}

}  // namespace
}  // namespace golden_cli
