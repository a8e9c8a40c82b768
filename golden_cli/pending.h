// The pending files that `GOLDEN_CLI_BLESS=pending` writes, found again and acted on: `golden_cli
// accept`, `golden_cli reject` and `golden_cli review` (review.h asks per hunk).
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harness/expected.h"
#include "harness/settings.h"

namespace golden_cli {

// A pending file and the file it would replace.
struct PendingChange {
    std::filesystem::path case_directory;  // as given
    std::string relative;                  // the original's path below it, '/'-separated
    std::filesystem::path original;        // case_directory / relative
    std::filesystem::path pending;         // `<original>.new`, or below the pending directory
};

// Every pending file below the case directories (regular files whose names end in ".new"; links
// are not followed), or below `pending_directory` when it is not empty, sorted by the original's
// path; a mirrored one belongs to the first case directory that holds its original, else the first.
// Those whose relative path contains none of `filters` are left out (no filter: all).
std::vector<PendingChange> find_pending(std::span<const std::filesystem::path> case_directories,
                                        const std::filesystem::path& pending_directory,
                                        std::span<const std::string> filters);

// Writes the pending bytes into the original in one step (the original resolved below its case
// directory, as bless writes `@` files) and removes the pending file; the problem as a sentence
// (an Error's message), Error::success() when there is none.
harness::Error accept_change(const PendingChange& change);
// Writes `bytes` into the original in one step and, when `done`, removes the pending file.
harness::Error write_original(const PendingChange& change, std::string_view bytes, bool done = true);
// Removes the pending file.
harness::Error reject_change(const PendingChange& change);

// `golden_cli accept|reject|review ...`: `arguments` begins with the sub-command. Its exit status:
// 0 when all went well, 2 for a usage error or a review without a terminal, 101 when a file could
// not be read or written.
int run_pending_command(std::span<const std::string> arguments, const harness::settings::Lookup& environment);

// Whether `word` names one of the sub-commands above.
bool is_pending_command(std::string_view word);

}  // namespace golden_cli
