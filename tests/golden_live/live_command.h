// Finding the tool under test, a prepared invocation of its `live` sub-command inside a sandbox
// home, and the captured result of running it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/expected.h"
#include "harness/process.h"
#include "harness/source_location.h"
#include "harness/text.h"
#include "tests/golden_live/suite_settings.h"

namespace golden_live {

// The path of the tool as the build recorded it: the stand-in tool's debug build output.
std::string_view default_tool_path();

// KRO_BINARY, read afresh on every call, when it is set and valid UTF-8 (even when empty or
// naming nothing); when it is unset, the build-time default. A value that is not valid text
// stops the case at `location`, with a message that names it escaped (\xff for a stray byte).
std::string locate_tool(harness::SourceLocation location = harness::SourceLocation::current());

// What one run of the tool left behind. The text views decode as UTF-8 with U+FFFD for every
// maximal ill-formed subpart; comparisons with golden files use the bytes.
class RunOutput {
public:
    RunOutput(std::int32_t exit_code, harness::Bytes stdout_bytes, harness::Bytes stderr_bytes)
        : exit_code_(exit_code), stdout_(std::move(stdout_bytes)), stderr_(std::move(stderr_bytes)) {}

    // -1 when the process ended without an exit code.
    std::int32_t exit_code() const { return exit_code_; }
    const harness::Bytes& stdout_bytes() const { return stdout_; }
    const harness::Bytes& stderr_bytes() const { return stderr_; }
    std::string stdout_text() const { return harness::utf8_lossy(stdout_); }
    std::string stderr_text() const { return harness::utf8_lossy(stderr_); }

private:
    std::int32_t exit_code_;
    harness::Bytes stdout_;
    harness::Bytes stderr_;
};

// `kro live ...` with HOME, USERPROFILE and ZRK_HOME pointing into one sandbox home, and the time
// limit of the suite's settings (GOLDEN_LIVE_TIMEOUT) when one is set.
class LiveCommand {
public:
    LiveCommand(std::string tool_path, const std::filesystem::path& home);

    // Appends one argument after "live" and those added before.
    LiveCommand& add_argument(std::string argument);
    // The child's working directory; the suite's own stays unchanged.
    LiveCommand& set_working_directory(std::filesystem::path directory);

    // The longest the run may take, draining included; none leaves the suite's (none when the
    // suite has none either).
    LiveCommand& set_time_limit(std::optional<std::chrono::nanoseconds> limit);

    // Starts the tool, drains both output streams while it runs and waits, up to the time limit
    // when there is one (harness::GoldenSuite::run). Fails only when the tool cannot be started or
    // waited for. A run that passes the time limit ends the tool with everything it started and
    // stops the case, at `location`, with a message that names the command and the limit. A
    // stream longer than the suite's output bound (SuiteSettings::max_output) is read to its end
    // without being kept and stops the case at `location`, with a message that names the stream,
    // the command and the bound.
    harness::Expected<RunOutput> run(harness::SourceLocation location = harness::SourceLocation::current()) const;

    const harness::Command& request() const { return request_; }

private:
    harness::Command request_;
};

// The command for the tool that locate_tool() names, with the sandbox home at `home`.
LiveCommand live_command(const std::filesystem::path& home);

}  // namespace golden_live
