#include "tests/golden_live/sandbox_home.h"

#include <utility>

#include "harness/checks.h"
#include "harness/text.h"
#include "tests/golden_live/live_command.h"

namespace golden_live {

std::string host_settings(std::string_view tool_path) {
    // With the backslashes gone, a plain path needs no escaping; a quote or a control character
    // is escaped so that the document stays valid JSON.
    std::string path = harness::json_escaped(harness::replace_all(tool_path, "\\", "/"));
    return R"({"env":{"KRO":")" + path + R"(","LIVE":")" + path + R"( live"},"hooks":{}})";
}

SandboxHome create_sandbox_home(harness::SourceLocation location) {
    // An interrupt removes the homes it knows of; this one is known from its first moment.
    SandboxHome home(harness::expect_ok(
        harness::TempDirectory::create("golden_live.", std::string(SandboxHome::description)), location));
    harness::expect_ok(home.make_directories(".claude"), location);
    harness::expect_ok(home.write_file(".claude/settings.json", host_settings(locate_tool())), location);
    return home;
}

}  // namespace golden_live
