// The names of the harness's environment settings. Its own share one prefix; the shard settings of
// test runners keep the names those runners give them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace harness::settings {

inline constexpr std::string_view prefix = "GOLDEN_TEST_";

inline constexpr const char* threads = "GOLDEN_TEST_THREADS";            // worker count
inline constexpr const char* min_stack = "GOLDEN_TEST_MIN_STACK";        // case thread stack, bytes
inline constexpr const char* backtrace = "GOLDEN_TEST_BACKTRACE";        // "1": backtraces
inline constexpr const char* nocapture = "GOLDEN_TEST_NOCAPTURE";        // capture off unless "0"
inline constexpr const char* shuffle = "GOLDEN_TEST_SHUFFLE";            // under -Z only
inline constexpr const char* shuffle_seed = "GOLDEN_TEST_SHUFFLE_SEED";  // under -Z only
inline constexpr const char* time_unit = "GOLDEN_TEST_TIME_UNIT";
inline constexpr const char* time_integration = "GOLDEN_TEST_TIME_INTEGRATION";
inline constexpr const char* time_doctest = "GOLDEN_TEST_TIME_DOCTEST";
inline constexpr const char* development_build = "GOLDEN_TEST_DEVELOPMENT_BUILD";  // allows -Z
inline constexpr const char* total_shards = "GOLDEN_TEST_TOTAL_SHARDS";  // run one share of the cases
inline constexpr const char* shard_index = "GOLDEN_TEST_SHARD_INDEX";    // which share, from 0

// The shard settings that test runners of common build systems set; the harness's own win.
inline constexpr const char* runner_total_shards = "TEST_TOTAL_SHARDS";
inline constexpr const char* runner_shard_index = "TEST_SHARD_INDEX";
// A file the harness creates (or touches) to tell such a runner that it honours the two above.
inline constexpr const char* runner_shard_status_file = "TEST_SHARD_STATUS_FILE";

// Reads one setting: its value when set and valid UTF-8. Tests hand in their own.
using Lookup = std::function<std::optional<std::string>(const std::string& name)>;

// The process environment.
Lookup process_environment();

}  // namespace harness::settings
