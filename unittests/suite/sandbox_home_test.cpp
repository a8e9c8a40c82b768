/*
 * Tests create_sandbox_home, which makes a directory under the system's temporary directory
 * holding only .claude/settings.json. That JSON names the tool from KRO_BINARY, or the default
 * when it is unset, as KRO and as "<tool> live". A case that stops at a failed check must leave no
 * home behind. A home that cannot be created stops the case with the set-up sentence, the path
 * pattern and the OS error. failure_of captures these case failures together with the source line
 * that reports them.
 */
#include "tests/golden_live/sandbox_home.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness/checks.h"
#include "tests/golden_live/live_command.h"
#include "unittests/platform/test_environment.h"
#include "unittests/suite/suite_test_support.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;
using testing::failure_of;
using testing::ScopedEnv;
using testing::ScratchDir;

// Reads the whole file in binary, so line endings stay as written; a file that cannot be opened
// gives an empty string.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lists every entry under root, directories included, as a relative path with forward slashes, so
// the comparison below reads the same on every platform.
std::set<std::string> tree(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        names.insert(entry.path().lexically_relative(root).generic_string());
    }
    return names;
}

struct SettingsRow {
    std::optional<std::string> kro_binary;
    std::string expected_path;
};

TEST(SandboxHome, HoldsExactlyTheHostSettingsNamingTheTool) {
    // Backslashes become forward slashes, so C:\tools turns into C:/tools and the backslash in the
    // odd name becomes '/'; an unset variable writes the default path.
    const SettingsRow rows[] = {
        {"C:\\tools\\kro.exe", "C:/tools/kro.exe"},
        {"/opt/kro/bin/kro", "/opt/kro/bin/kro"},
        // A quote and the control characters take their JSON escapes; the document stays valid.
        {"odd \"name\"\\x", "odd \\\"name\\\"/x"},
        {"tab\there\nand\x01\x1f\x7f end", "tab\\there\\nand\\u0001\\u001f\\u007f end"},
        {"caf\xc3\xa9 \xe2\x82\xac/kro", "caf\xc3\xa9 \xe2\x82\xac/kro"},
        {"", ""},
        {std::nullopt, std::string(default_tool_path())},
    };
    for (const SettingsRow& row : rows) {
        SCOPED_TRACE(row.kro_binary.value_or("<unset>"));
        ScopedEnv kro("KRO_BINARY", row.kro_binary);
        SandboxHome home = create_sandbox_home();

        // Both sides are compared canonical, so a temporary directory reached through a link still
        // matches.
        EXPECT_EQ(fs::canonical(home.path().parent_path()), fs::canonical(fs::temp_directory_path()));
        EXPECT_TRUE(home.path().is_absolute());
        EXPECT_EQ(tree(home.path()), (std::set<std::string>{".claude", ".claude/settings.json"}));
        const std::string document = contents(home.path() / ".claude/settings.json");
        EXPECT_EQ(document, "{\"env\":{\"KRO\":\"" + row.expected_path + "\",\"LIVE\":\"" + row.expected_path +
                                " live\"},\"hooks\":{}}");
        // Read back, the members hold the tool's path with forward slashes, every other
        // character as it was.
        const std::string path =
            harness::replace_all(row.kro_binary.value_or(std::string(default_tool_path())), "\\", "/");
        const auto parsed = nlohmann::json::parse(document, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << document;
        EXPECT_EQ(parsed["env"]["KRO"], path);
        EXPECT_EQ(parsed["env"]["LIVE"], path + " live");
    }
}

// check(false) throws out of the lambda; unwinding destroys the home, and symlink_status makes
// even a dangling link count as left behind.
TEST(SandboxHome, IsRemovedWhenTheCaseStopsAtAFailedCheck) {
    fs::path path;
    auto failure = failure_of([&] {
        SandboxHome home = create_sandbox_home();
        path = home.path();
        harness::check(false, "stop here");
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "stop here");
    EXPECT_FALSE(path.empty());
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST(SandboxHome, AFailedFirstStepStopsWithTheSetUpFormNamingTheDirectory) {
    if (!harness::testing::posix_system()) GTEST_SKIP() << "the temporary directories named here are POSIX's";
    ScratchDir scratch;
    std::ofstream(scratch.path() / "a_file") << "x";
    struct Row {
        std::string tmpdir;
        std::string named;  // the directory the failure names
        int error;
    };
    // TMPDIR picks where the home is made; the relative row expects the directory to be named in
    // its absolute form.
    const Row rows[] = {
        // Nobody, not even the superuser, can make a directory in /proc.
        {"/proc", "/proc", ENOENT},
        {(scratch.path() / "a_file").string(), (scratch.path() / "a_file").string(), ENOTDIR},
        {(scratch.path() / "missing").string(), (scratch.path() / "missing").string(), ENOENT},
        {fs::proximate(scratch.path() / "missing", fs::current_path()).string(),
         fs::absolute(fs::proximate(scratch.path() / "missing", fs::current_path())).string(), ENOENT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tmpdir);
        ScopedEnv tmpdir("TMPDIR", row.tmpdir);
        std::uint_least32_t line = 0;
        auto failure = failure_of([&] {
            line = harness::SourceLocation::current().line() + 1;  // the next line
            create_sandbox_home();
        });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->location().line(), line);
        EXPECT_EQ(failure->message(),
                  std::string(harness::setup_failure_sentence) + ": PathError { path: \"" + row.named +
                      "/golden_live.XXXXXX\", error: " + harness::render_error(harness::os_error(row.error)) + " }");
    }
}

}  // namespace
}  // namespace golden_live
