/*
 * Tests for the PATH search helpers: split_path_list, find_on_path and choose_program. The
 * PathDirectories fixture builds a fresh temporary root for each test: "first" and "second" both
 * hold a runnable "tool", "second" also holds "other", and "empty" holds nothing. Tests join
 * absolute directories of that root in a chosen order with the platform's list separator. They
 * compare results with program(), which names the file the search finds first through
 * candidate_file_names.
 */
#include "platform/program_lookup.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "harness/path_text.h"
#include "harness/temp_directory.h"
#include "platform/system_conventions.h"

namespace harness::platform {
namespace {

namespace fs = std::filesystem;

// Puts the separator only between entries, so {a, b} gives "a<sep>b" and an empty vector gives an
// empty list; it works on native strings, so Windows paths stay wide.
fs::path::string_type joined(const std::vector<fs::path>& paths) {
    fs::path::string_type text;
    for (const fs::path& path : paths) {
        if (!text.empty()) text += path_list_separator();
        text += path.native();
    }
    return text;
}

TEST(SplitPathList, DropsEmptyEntries) {
    const fs::path::value_type s = path_list_separator();
    // The list reads "<sep>one<sep><sep>two<sep>": a leading, a doubled and a trailing separator
    // each make an empty entry that must be dropped, leaving exactly {"one", "two"}.
    fs::path::string_type list;
    list += s;
    list += fs::path("one").native();
    list += s;
    list += s;
    list += fs::path("two").native();
    list += s;
    EXPECT_EQ(split_path_list(fs::path(list)), (std::vector<fs::path>{"one", "two"}));
    EXPECT_TRUE(split_path_list(fs::path()).empty());
}

// The file name under which a search finds the program `name` first: `name` on POSIX, `name.COM`
// on Windows.
std::string file_name(std::string_view name) { return candidate_file_names(name, "").front(); }

// Directories each holding a runnable program of the same name, for searches in a chosen order.
class PathDirectories : public ::testing::Test {
protected:
    void SetUp() override {
        // "empty" exists but holds no program, so a search must pass over a directory with no
        // match.
        for (const char* directory : {"first", "second", "empty"}) {
            ASSERT_FALSE(root_.make_directories(directory));
        }
        make_runnable("first", "tool");
        make_runnable("second", "tool");
        make_runnable("second", "other");
    }
    // Writes the program under the file name a search finds first and gives the owner all
    // permissions, so the execute bits let the search accept it on POSIX.
    void make_runnable(const std::string& directory, std::string_view name) {
        const fs::path relative = fs::path(directory) / file_name(name);
        ASSERT_FALSE(root_.write_file(relative, "#!/bin/sh\nexit 0\n"));
        fs::permissions(root_.path() / relative, fs::perms::owner_all);
    }
    fs::path path(const std::string& relative) const { return root_.path() / relative; }
    fs::path program(const std::string& directory, std::string_view name) const {
        return path(directory) / file_name(name);
    }

    // Each fixture instance creates its own temporary root, so programs made for one test never
    // reach another.
    TempDirectory root_ = TempDirectory::create("platform_test.").value();
};

TEST_F(PathDirectories, FindsTheFirstDirectoryThatHoldsTheName) {
    // "second" precedes "first" here, so "tool" resolves to second's copy; the last check lists
    // "first" first and gets that copy instead.
    const fs::path list = joined({path("empty"), path("second"), path("first")});
    EXPECT_EQ(find_on_path("tool", list, ""), program("second", "tool"));
    EXPECT_EQ(find_on_path("other", list, ""), program("second", "other"));
    EXPECT_EQ(find_on_path("absent", list, ""), std::nullopt);
    EXPECT_EQ(find_on_path("tool", joined({path("first"), path("second")}), ""), program("first", "tool"));
}

// A relative entry would find a program by where golden_cli runs, not by the case: it is passed over.
TEST_F(PathDirectories, PassesOverRelativeDirectories) {
    // Relative to a working directory that holds it, which works where the temporary directory lies
    // on another drive than the working directory.
    struct WorkingDirectory {
        // Members are initialised before the constructor body runs, so the old directory is saved
        // before the change, and the destructor restores it even when an assertion below returns
        // early.
        fs::path previous = fs::current_path();
        explicit WorkingDirectory(const fs::path& directory) { fs::current_path(directory); }
        ~WorkingDirectory() { fs::current_path(previous); }
    } in_root(root_.path());
    const fs::path relative = "first";
    ASSERT_TRUE(fs::exists(relative / file_name("tool")));
    // The relative entry really does hold the program, so nullopt shows it was skipped, not
    // missed; adding the absolute "second" shows the search goes on past it.
    EXPECT_EQ(find_on_path("tool", joined({relative}), ""), std::nullopt);
    EXPECT_EQ(find_on_path("tool", joined({relative, path("second")}), ""), program("second", "tool"));
}

TEST_F(PathDirectories, ChoosesTheProgramOfAWord) {
    const fs::path under_test = path("built") / "kro";
    // "built/kro" need not exist. In the rows, "kro" and "%{program}" give the program under test
    // whatever the word; a word that is already absolute is taken as it is; a word with a slash
    // but relative is refused; and "kro.exe" is not the program's name, so it is searched on PATH.
    ProgramSearch search{under_test, joined({path("first")}), ""};
    const struct {
        std::string_view written;
        std::string word;
        std::optional<fs::path> program;  // none: refused
        std::string_view problem;
    } rows[] = {
        {"kro", "kro", under_test, ""},
        {"%{program}", "/anything/else", under_test, ""},
        {"tool", "tool", program("first", "tool"), ""},
        {"absent", "absent", std::nullopt, "not found on PATH"},
        {"%{home}/tool", harness::utf8_of(program("second", "tool")), program("second", "tool"), ""},
        {"./tool", "./tool", std::nullopt, "relative path"},
        {"bin/tool", "bin/tool", std::nullopt, "relative path"},
        {"''", "", std::nullopt, "names no program"},
        {"kro.exe", "kro.exe", std::nullopt, "not found on PATH"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.written);
        const auto chosen = choose_program(row.written, row.word, search);
        if (row.program) {
            // The text after << is built only when the assertion fails, so error() is read only
            // when there is no value, and value() in the other branch likewise.
            ASSERT_TRUE(chosen.has_value()) << chosen.error().message();
            EXPECT_EQ(chosen.value(), *row.program);
        } else {
            ASSERT_FALSE(chosen.has_value()) << chosen.value();
            EXPECT_NE(chosen.error().message().find(row.problem), std::string::npos) << chosen.error().message();
        }
    }
}

// Without a program under test its name is an ordinary word, and %{program} names nothing.
TEST_F(PathDirectories, WithoutAProgramUnderTestItsNameIsSearchedOnPath) {
    // With no program under test, "kro" is looked for in "first" and not found, and the
    // placeholder's error points the user at "--program".
    const ProgramSearch search{std::nullopt, joined({path("first")}), ""};
    EXPECT_FALSE(choose_program("kro", "kro", search).has_value());
    const auto placeholder = choose_program("%{program}", "%{program}", search);
    ASSERT_FALSE(placeholder.has_value());
    EXPECT_NE(placeholder.error().message().find("--program"), std::string::npos);
}

}  // namespace
}  // namespace harness::platform
