#include "tests/golden_live/sandbox_home.h"

#include <cstdio>
#include <utility>

#include "harness/checks.h"
#include "harness/text.h"
#include "harness/cleanup.h"
#include "harness/file_io.h"
#include "tests/golden_live/live_command.h"
#include "harness/temp_directory.h"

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
    // A tool allowed to mount may leave a mount in its home; it is never entered, and it is said.
    for (const std::filesystem::path& point : harness::remove_tree(path_)) {
        const std::string line = "warning: left " + harness::quoted_path(point) +
                                 " in place: a case's home is removed without entering a file system mounted in it\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    harness::unregister_directory(path_);
}

// A step under the hold cannot overlap an interrupt's clean-up: the clean-up waits for it and then
// removes what it made, and after the clean-up has begun the hold is never granted (it keeps the
// registry held until the program ends). Creating a directory makes its missing parents, the home
// among them, so without the hold a step could make again a home that was just removed.
std::error_code SandboxHome::make_directories(const std::filesystem::path& relative) const {
    const harness::CleanupHold hold = harness::hold_cleanup();
    return harness::make_directories(path_ / relative);
}

std::error_code SandboxHome::write_file(const std::filesystem::path& relative, std::string_view bytes) const {
    const harness::CleanupHold hold = harness::hold_cleanup();
    return harness::write_file(path_ / relative, bytes);
}

std::string host_settings(std::string_view tool_path) {
    // With the backslashes gone, a plain path needs no escaping; a quote or a control character
    // is escaped so that the document stays valid JSON.
    std::string path = harness::json_escaped(harness::replace_all(tool_path, "\\", "/"));
    return R"({"env":{"KRO":")" + path + R"(","LIVE":")" + path + R"( live"},"hooks":{}})";
}

SandboxHome create_sandbox_home(harness::SourceLocation location) {
    harness::TempDirectoryResult made;
    {
        // An interrupt removes the homes it knows of; this one is known from its first moment.
        const harness::CleanupHold hold = harness::hold_cleanup();
        made = harness::create_private_temp_directory("golden_live.");
        if (!made.error) harness::register_directory(hold, made.path);
    }
    if (made.error) {
        harness::fail(std::string(harness::setup_failure_sentence) + ": PathError { path: " +
                          harness::quoted_text(harness::utf8_of(made.path)) +
                          ", error: " + harness::render_error(made.error) + " }",
                      location);
    }
    SandboxHome home(std::move(made.path));
    harness::expect_ok(home.make_directories(".claude"), location);
    harness::expect_ok(home.write_file(".claude/settings.json", host_settings(locate_tool())), location);
    return home;
}

}  // namespace golden_live
