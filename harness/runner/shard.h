// Sharding: several processes, on one machine or many, each run their own share of the selected
// cases, so that together they run every case exactly once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "harness/error.h"
#include "harness/expected.h"
#include "harness/settings.h"
#include "harness/test_case.h"

namespace harness {

// One share of the selected cases: those whose position in name order, modulo total, is index.
struct Shard {
    std::uint64_t index = 0;  // below total
    std::uint64_t total = 1;  // at least 1
};

// What the environment asks for.
struct ShardRequest {
    std::optional<Shard> shard;                        // none: every selected case
    std::optional<std::filesystem::path> status_file;  // to create or touch; a runner reads it as "understood"
};

// Reads the harness's pair of shard settings when either is set, else the test runners' pair.
// Both of the chosen pair must be set: a positive total and an index below it. Anything else,
// a value that is not text included, is an error (HarnessErrc::InvalidSetting). The status file is
// asked for whenever a runner's setting is present.
Expected<ShardRequest> read_shard_request(const settings::Source& environment);

// Keeps, in their order, the cases whose position among the cases sorted by name, modulo the
// total, is the shard's index.
void keep_shard(std::vector<TestCase>& cases, Shard shard);

// Creates the file, or updates its time when it exists; its contents stay. The error names the file.
Error touch_file(const std::filesystem::path& path);

}  // namespace harness
