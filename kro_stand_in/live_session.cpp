/*
 * Decides whether an agent's session is online from its directory: it reads `info.json`, keeps
 * `started` and a checked `pid`, then requires the `ready` marker and a running process. A missing
 * or malformed record gives a default, offline status.
 */
#include "kro_stand_in/live_session.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "kro_stand_in/text_file.h"

namespace kro {

namespace {

// Examples: 4242 gives 4242; 0, -5, 1.5, a string or 2^63 give nothing. Unsigned and signed JSON
// integers are checked apart so a large unsigned value cannot wrap to a negative one.
std::optional<std::int64_t> positive_pid(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        const auto pid = value.get<std::uint64_t>();
        if (pid == 0 || pid > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(pid);
    }
    if (value.is_number_integer()) {
        const auto pid = value.get<std::int64_t>();
        if (pid > 0) return pid;
    }
    return std::nullopt;
}

}  // namespace

SessionStatus read_live_session(const std::filesystem::path& session_directory, const ProcessProbe& is_running) {
    SessionStatus status;
    const auto record_text = read_text_file(session_directory / "info.json");
    if (!record_text) return status;
    // Without exceptions, invalid JSON parses to a discarded value, which is not an object and so
    // reads as offline.
    const auto record = nlohmann::json::parse(*record_text, nullptr, /*allow_exceptions=*/false);
    if (!record.is_object()) return status;
    if (const auto started = record.find("started"); started != record.end() && started->is_string()) {
        status.started = started->get<std::string>();
    }
    if (const auto pid = record.find("pid"); pid != record.end()) status.pid = positive_pid(*pid);

    std::error_code error;
    // An error while checking the marker counts as absent. The probe runs last, only with both a
    // marker and a pid.
    const bool ready = std::filesystem::exists(session_directory / "ready", error);
    status.online = ready && status.pid && is_running(*status.pid);
    return status;
}

}  // namespace kro
