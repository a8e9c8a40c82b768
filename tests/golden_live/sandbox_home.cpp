#include "tests/golden_live/sandbox_home.h"

#include <utility>

#include "harness/checks.h"
#include "harness/text.h"
#include "tests/golden_live/cleanup_registry.h"
#include "tests/golden_live/file_io.h"
#include "tests/golden_live/live_command.h"
#include "tests/golden_live/temp_directory.h"

namespace golden_live {

SandboxHome& SandboxHome::operator=(SandboxHome&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

SandboxHome::~SandboxHome() { release(); }

void SandboxHome::release() noexcept {
    if (path_.empty()) return;
    remove_tree(path_);
    unregister_home(path_);
}

std::string host_settings(std::string_view tool_path) {
    // With the backslashes gone, a plain path needs no escaping; a quote or a control character
    // is escaped so that the document stays valid JSON.
    std::string path = harness::json_escaped(harness::replace_all(tool_path, "\\", "/"));
    return R"({"env":{"KRO":")" + path + R"(","LIVE":")" + path + R"( live"},"hooks":{}})";
}

SandboxHome create_sandbox_home(harness::SourceLocation location) {
    TempDirectoryResult made;
    {
        // An interrupt removes the homes it knows of; this one is known from its first moment.
        const CleanupHold hold = hold_cleanup();
        made = create_private_temp_directory("golden_live.");
        if (!made.error) register_home(hold, made.path);
    }
    if (made.error) {
        harness::fail(std::string(harness::setup_failure_sentence) + ": PathError { path: " +
                          harness::quoted_text(utf8_of(made.path)) +
                          ", error: " + harness::render_error(made.error) + " }",
                      location);
    }
    SandboxHome home(std::move(made.path));
    std::filesystem::path claude = home.path() / ".claude";
    harness::expect_ok(make_directories(claude), location);
    harness::expect_ok(write_file(claude / "settings.json", host_settings(locate_tool())), location);
    return home;
}

}  // namespace golden_live
