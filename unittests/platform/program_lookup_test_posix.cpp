// POSIX: a search passes over files that may not be run (no execute permission) and directories.
#include "platform/program_lookup.h"

#include <gtest/gtest.h>

#include "harness/temp_directory.h"

namespace harness::platform {
namespace {

namespace fs = std::filesystem;

TEST(FindOnPath, PassesOverFilesThatCannotBeRun) {
    const TempDirectory root = TempDirectory::create("platform_test.").value();
    // "holds_directory/tool" is a directory named like the program, so the first list entry
    // matches by name but is not a file.
    for (const char* directory : {"plain", "runnable", "holds_directory/tool"}) {
        ASSERT_FALSE(root.make_directories(directory));
    }
    ASSERT_FALSE(root.write_file("plain/tool", "#!/bin/sh\n"));
    fs::permissions(root.path() / "plain" / "tool", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_FALSE(root.write_file("runnable/tool", "#!/bin/sh\n"));
    fs::permissions(root.path() / "runnable" / "tool", fs::perms::owner_all);
    // The search must pass over the directory, then over the file without execute permission, to
    // reach runnable/tool; ':' is the POSIX list separator.
    const std::string list = (root.path() / "holds_directory").string() + ":" + (root.path() / "plain").string() + ":" +
                             (root.path() / "runnable").string();
    EXPECT_EQ(find_on_path("tool", list, ""), root.path() / "runnable" / "tool");
    const std::string without_runnable = (root.path() / "plain").string();
    // With only the unrunnable file listed, nothing qualifies.
    EXPECT_EQ(find_on_path("tool", without_runnable, ""), std::nullopt);
}

}  // namespace
}  // namespace harness::platform
