// The steps of a whole-file replacement that both systems share: the temporary file's name, which
// tells a later replacement whose it was, and the watcher's part in making and taking that name.
// atomic_file.cpp implements them; atomic_file_posix.cpp and atomic_file_windows.cpp use them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace harness {
// Declared in atomic_file.h; the steps only pass a pointer to it on.
class TempFileWatcher;
}  // namespace harness

namespace harness::platform {

// "<file>.new-<process id>-<number>", a number this process has not used before.
std::filesystem::path next_temp_name(const std::filesystem::path& file);

// The name that the temporary files of `file` begin with: "<file name>.new-".
std::filesystem::path temp_prefix(const std::filesystem::path& file);

// The process id in a temporary file's name after its prefix ("<process id>-<number>"); none when
// the rest does not have that form.
std::optional<std::uint64_t> writer_of(const std::filesystem::path::string_type& rest);

// Runs `step`, which makes the name `temp` (`appear`) or takes it away, through `watcher` when
// there is one.
enum class NameChange { Appear, Disappear };
std::error_code watched(TempFileWatcher* watcher, NameChange change, const std::filesystem::path& temp,
                        const std::function<std::error_code()>& step);

}  // namespace harness::platform
