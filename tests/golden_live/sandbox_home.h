// The throw-away home directory of one case: created directly in the system's temporary
// directory with the host settings file `.claude/settings.json`, and removed with everything in
// it when its owner lets go, on every way out of the case.
#pragma once

#include <filesystem>
#include "harness/source_location.h"
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace golden_live {

class SandboxHome {
public:
    // Takes over an existing directory, which the destructor removes. create_sandbox_home() also
    // registers it for an interrupt's clean-up, and letting go unregisters it.
    explicit SandboxHome(std::filesystem::path path) : path_(std::move(path)) {}
    SandboxHome(SandboxHome&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    SandboxHome& operator=(SandboxHome&& other) noexcept;
    SandboxHome(const SandboxHome&) = delete;
    SandboxHome& operator=(const SandboxHome&) = delete;
    // Removes the tree without following links planted in it; errors leave the remains behind. A
    // mount inside the home is left in place, and named on standard error in a "warning: " line.
    ~SandboxHome();

    // Absolute; valid while this home lives.
    const std::filesystem::path& path() const { return path_; }

    // The fixture steps inside the home, with `relative` taken below it: make a directory with its
    // missing parents, or create or replace a file with exactly `bytes` (file_io.h). Each holds
    // off an interrupt's clean-up while it runs, and once the clean-up has begun it waits for the
    // program's end instead of running, so that a home the clean-up removed is never made again.
    [[nodiscard]] std::error_code make_directories(const std::filesystem::path& relative) const;
    [[nodiscard]] std::error_code write_file(const std::filesystem::path& relative, std::string_view bytes) const;

private:
    void release() noexcept;

    std::filesystem::path path_;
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
