// The throw-away home directory of one case: created directly in the system's temporary
// directory with the host settings file `.claude/settings.json`, and removed with everything in
// it when its owner lets go, on every way out of the case.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "harness/source_location.h"
#include "harness/temp_directory.h"

namespace golden_live {

class SandboxHome {
public:
    // How the warning about a mount left in place names a home.
    static constexpr std::string_view description = "a case's home";

    // Takes over an existing directory, or one that create_sandbox_home() made; either way it is
    // registered for an interrupt's clean-up until it is let go. Move-only. Letting go removes
    // the tree without following links planted in it; errors leave the remains behind. A mount
    // inside the home is left in place, and named on standard error in a "warning: " line.
    explicit SandboxHome(std::filesystem::path path) : directory_(std::move(path), std::string(description)) {}
    explicit SandboxHome(harness::TempDirectory directory) : directory_(std::move(directory)) {}

    // Absolute; valid while this home lives.
    const std::filesystem::path& path() const { return directory_.path(); }

    // The fixture steps inside the home, with `relative` taken below it: make a directory with its
    // missing parents, or create or replace a file with exactly `bytes` (file_io.h). Each holds
    // off an interrupt's clean-up while it runs, and once the clean-up has begun it waits for the
    // program's end instead of running, so that a home the clean-up removed is never made again.
    [[nodiscard]] std::error_code make_directories(const std::filesystem::path& relative) const {
        return directory_.make_directories(relative).code();
    }
    [[nodiscard]] std::error_code write_file(const std::filesystem::path& relative, std::string_view bytes) const {
        return directory_.write_file(relative, bytes).code();
    }

private:
    harness::TempDirectory directory_;
};

// The host settings document naming the tool at `tool_path`: every backslash becomes a forward
// slash, a double quote and the control characters take their JSON escapes, nothing else
// changes; one line without a trailing line break.
std::string host_settings(std::string_view tool_path);

// A new home holding exactly `.claude/settings.json` for the tool that locate_tool() names.
// A failed step stops the case with the set-up form, reported at `location`; a partly built home
// is removed.
SandboxHome create_sandbox_home(harness::SourceLocation location = harness::SourceLocation::current());

}  // namespace golden_live
