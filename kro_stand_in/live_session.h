// A live session of an agent: the directory <state>/kroery/<id> with an empty `ready` marker and
// a session record `info.json` whose `pid` names the process that runs the session.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "kro_stand_in/process_liveness.h"

namespace kro {

struct SessionStatus {
    bool online = false;
    std::optional<std::int64_t> pid;     // from the record, when it holds a positive whole number
    std::optional<std::string> started;  // the record's `started` text, when it is a string
};

// Online means: `ready` exists, `info.json` is a JSON object whose `pid` is a positive whole
// number, and `is_running` says that process runs. Anything missing or malformed is offline;
// reading a session never fails.
SessionStatus read_live_session(const std::filesystem::path& session_directory, const ProcessProbe& is_running);

}  // namespace kro
