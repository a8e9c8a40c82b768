// The built suite against tools that misbehave in every way a tool can: a flood past the output
// bound, death by a signal, a program that cannot be started, and tools that turn against their
// home. Whatever the tool does, the case fails with its reason, the suite ends with status 101
// and does not crash, nothing is left in its temporary directory, and nothing outside is touched.
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "harness/temp_directory.h"
#include "unittests/platform/test_environment.h"
#include "unittests/suite/golden_live_run.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;

// Where the tool under test comes from in one row.
enum class Tool { FaultDouble, Directory, NotExecutable };

struct HostileRow {
    std::string_view name;
    Tool tool;
    std::string_view mode;        // FAULT_KRO_MODE of the fault double
    std::string_view max_output;  // GOLDEN_LIVE_MAX_OUTPUT, or empty for none
    std::string_view reason;      // a text the failure report must hold
    std::string_view case_name = "golden_list_empty";
    std::size_t nesting = 0;  // an answer of arrays nested this deep (the scripted mode)
};

constexpr HostileRow hostile_rows[] = {
    {"flood past the bound", Tool::FaultDouble, "flood", "65536",
     "standard output and standard error of `" GL_FAULT_KRO
     " live list` passed the bound of 65536 bytes per stream (GOLDEN_LIVE_MAX_OUTPUT); it was read to "
     "its end but not kept"},
    {"SIGSEGV", Tool::FaultDouble, "segv", "", "exit code mismatch for list_empty\n  left: -1\n right: 0"},
    {"SIGKILL", Tool::FaultDouble, "signal", "", "exit code mismatch for list_empty\n  left: -1\n right: 0"},
    {"abort", Tool::FaultDouble, "abort", "", "exit code mismatch for list_empty\n  left: -1\n right: 0"},
    {"a directory as the tool", Tool::Directory, "", "",
     "failed to run live.sh list: OsError { code: 13, kind: PermissionDenied"},
    {"a file that is not executable", Tool::NotExecutable, "", "",
     "failed to run live.sh list: OsError { code: 13, kind: PermissionDenied"},
    {"reads standard input", Tool::FaultDouble, "stdin", "", "assertion `left == right` failed\n  left: [115, 116"},
    {"closes standard output early", Tool::FaultDouble, "close-stdout", "",
     "assertion `left == right` failed\n  left: [73, 68, 10]\n"},
    {"plants links to outside its home", Tool::FaultDouble, "plant-links", "", "assertion `left == right` failed"},
    {"takes every permission from its home", Tool::FaultDouble, "lock-home", "", "assertion `left == right` failed"},
    {"replaces its home with a link", Tool::FaultDouble, "swap-home", "", "assertion `left == right` failed"},
    {"answers with arrays nested 60000 deep", Tool::FaultDouble, "scripted", "",
     "invalid id should set error field; got Object {\"error\": Null, \"kind\": String(\"resolve\"), \"x\": "
     "Array [Array [Array [",
     "pick_spec_resolve_invalid_id_returns_error", 60000},
};

// {"kind":"resolve","error":null,"x":[[[...]]]}: the picker's error answer with deep arrays.
std::string nested_answer(std::size_t depth) {
    return R"({"kind":"resolve","error":null,"x":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything below `root`, with each entry's type, permissions, size and file contents.
std::set<std::string> snapshot(const fs::path& root) {
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::file_status status = entry.symlink_status();
        std::string line = entry.path().lexically_relative(root).generic_string() + " type " +
                           std::to_string(static_cast<int>(status.type())) + " perms " +
                           std::to_string(static_cast<int>(status.permissions()));
        if (status.type() == fs::file_type::regular) line += " " + contents(entry.path());
        entries.insert(line);
    }
    return entries;
}

// A private scratch tree for one row: the suite's TMPDIR, and a world outside it with a canary.
class HostileScene {
public:
    HostileScene() : root_(harness::create_private_temp_directory("hostile_tool.").path) {
        fs::create_directories(temp());
        fs::create_directories(outside() / "sub");
        std::ofstream(outside() / "canary") << "precious";
        std::ofstream(outside() / "sub/file") << "also precious";
        fs::create_directories(root_ / "a_directory");
        std::ofstream(root_ / "not_executable") << "#!/bin/sh\nexit 0\n";
        fs::permissions(root_ / "not_executable", fs::perms::owner_read | fs::perms::owner_write);
    }
    ~HostileScene() { harness::remove_tree(root_); }
    HostileScene(const HostileScene&) = delete;
    HostileScene& operator=(const HostileScene&) = delete;

    fs::path temp() const { return root_ / "tmp"; }
    fs::path outside() const { return root_ / "outside"; }
    fs::path tool(Tool tool) const {
        switch (tool) {
            case Tool::Directory: return root_ / "a_directory";
            case Tool::NotExecutable: return root_ / "not_executable";
            case Tool::FaultDouble: break;
        }
        return GL_FAULT_KRO;
    }

private:
    fs::path root_;
};

TEST(HostileTool, EveryMisbehaviourFailsTheCaseWithItsReasonAndLeavesNothingBehind) {
    if (!harness::testing::posix_system()) {
        GTEST_SKIP() << "signals, permission bits and symbolic links to directories are POSIX";
    }
    for (const HostileRow& row : hostile_rows) {
        SCOPED_TRACE(row.name);
        HostileScene scene;
        const std::set<std::string> outside_before = snapshot(scene.outside());

        std::vector<std::pair<std::string, std::string>> environment = {
            {"KRO_BINARY", scene.tool(row.tool).string()},
            {"FAULT_KRO_MODE", std::string(row.mode)},
            {"FAULT_KRO_BYTES", std::to_string(4 << 20)},
            {"FAULT_KRO_TARGET", scene.outside().string()},
            {"TMPDIR", scene.temp().string()},
        };
        if (!row.max_output.empty()) environment.emplace_back("GOLDEN_LIVE_MAX_OUTPUT", row.max_output);
        if (row.nesting > 0) environment.emplace_back("FAULT_KRO_STDOUT", nested_answer(row.nesting));
        const testing::GoldenLiveResult run =
            testing::run_golden_live({std::string(row.case_name), "--exact"}, std::move(environment));
        const std::string& out = run.out;
        const std::string& err = run.err;

        EXPECT_EQ(run.exit_code, 101) << out << err;
        EXPECT_NE(out.find("test " + std::string(row.case_name) + " ... FAILED"), std::string::npos)
            << out.substr(0, 4096);
        EXPECT_NE(out.find(row.reason), std::string::npos) << out.substr(0, 4096);
        EXPECT_EQ(err, "");
        // The report is a report, not the flood: it stays small whatever the tool wrote beyond
        // what the failed check shows of it.
        EXPECT_LT(out.size(), (std::size_t{16} << 10) + 20 * row.nesting);
        EXPECT_TRUE(fs::is_empty(scene.temp())) << "left behind in the suite's TMPDIR";
        EXPECT_EQ(snapshot(scene.outside()), outside_before);
    }
}

}  // namespace
}  // namespace golden_live
