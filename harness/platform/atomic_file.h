// The steps of replacing a whole file in one step, for files that readers must see whole (golden
// files, report files): the old contents or the new ones, never a part, and no half-written file
// left by a crash. Outside the platform layer files are replaced with replace_file (file_io.h),
// which tells the interrupt's clean-up of the temporary file.
// atomic_file.cpp holds the portable steps; atomic_file_posix.cpp and atomic_file_windows.cpp the
// system's.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

#include "harness/file_io.h"

namespace harness {

// Told of the named temporary file that a replacement keeps beside its target for a moment, so that
// an interrupt's clean-up can remove it. A caller with a clean-up registry runs each step under the
// registry's lock, registering the name when `appear` succeeded and forgetting it in `disappear`,
// so that no clean-up falls between a step and its record. Each call must run `step` once and
// return its result.
class TempFileWatcher {
public:
    virtual ~TempFileWatcher() = default;
    // `step` gives the file the name `temp`; it exists from then on until `disappear`.
    [[nodiscard]] virtual std::error_code appear(const std::filesystem::path& temp,
                                                 const std::function<std::error_code()>& step) = 0;
    // `step` takes the name `temp` away (renames it over the target, or removes it), successful or not.
    [[nodiscard]] virtual std::error_code disappear(const std::filesystem::path& temp,
                                                    const std::function<std::error_code()>& step) = 0;
};

// Replaces `target`, or creates it, with exactly `bytes`. The bytes go to a temporary file beside
// the file (an unnamed one where the system has them, so that a killed process leaves nothing),
// are flushed to the disk and renamed over the file in one step. A symbolic link stays a link: the
// file it leads to is replaced. An existing file keeps its permission bits (not its setuid, setgid
// or sticky bits) and, where this process may give them, its owner and group (`notes` says what was
// not kept); a new one gets the defaults. A temporary file that a failed step leaves is removed; one that a killed process left
// (named "<file name>.new-<process id>-<number>") is removed by the next replacement of the same
// file once its writer has ended. OS errors are the harness's (error.h). `watcher` may be null.
[[nodiscard]] std::error_code replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                      TempFileWatcher* watcher = nullptr,
                                                      const ReplaceOptions& options = {},
                                                      ReplaceNotes* notes = nullptr);

// The file that `target` names once its symbolic links are followed (at most 40 of them): itself
// when it is no link; relative link texts are taken against the link's directory. The file need not
// exist.
[[nodiscard]] std::filesystem::path resolve_links(const std::filesystem::path& target, std::error_code& error);

}  // namespace harness
