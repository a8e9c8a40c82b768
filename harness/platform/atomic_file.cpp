#include "platform/atomic_file.h"

#include <atomic>

#include "harness/error.h"
#include "platform/atomic_file_steps.h"
#include "platform/system.h"

namespace harness {

namespace platform {

std::filesystem::path next_temp_name(const std::filesystem::path& file) {
    // Shared by every call and thread, so replacements in one process draw different numbers; the
    // process id keeps processes apart.
    static std::atomic<std::uint64_t> count{0};
    std::filesystem::path temp = file;
    temp += ".new-" + std::to_string(platform::current_process_id()) + "-" + std::to_string(count++);
    return temp;
}

std::filesystem::path temp_prefix(const std::filesystem::path& file) {
    std::filesystem::path prefix = file.filename();
    prefix += ".new-";
    return prefix;
}

// Reads the text after the prefix: "123-7" gives 123, while "-7", "123" and "123x" give nothing. A
// value past UINT64_MAX also gives nothing, caught before the multiply would wrap.
std::optional<std::uint64_t> writer_of(const std::filesystem::path::string_type& rest) {
    std::uint64_t pid = 0;
    std::size_t at = 0;
    for (; at < rest.size() && rest[at] >= '0' && rest[at] <= '9'; ++at) {
        const std::uint64_t digit = static_cast<std::uint64_t>(rest[at] - '0');
        if (pid > (UINT64_MAX - digit) / 10) return std::nullopt;
        pid = pid * 10 + digit;
    }
    if (at == 0 || at == rest.size() || rest[at] != '-') return std::nullopt;
    return pid;
}

std::error_code watched(TempFileWatcher* watcher, NameChange change, const std::filesystem::path& temp,
                        const std::function<std::error_code()>& step) {
    if (watcher == nullptr) return step();
    return change == NameChange::Appear ? watcher->appear(temp, step) : watcher->disappear(temp, step);
}

}  // namespace platform

std::filesystem::path resolve_links(const std::filesystem::path& target, std::error_code& error) {
    // The limit of links that the POSIX systems follow in one path (SYMLOOP_MAX on Linux).
    constexpr int most_links = 40;
    error.clear();
    std::filesystem::path file = target;
    // With hop running 0 to 40, 40 links are followed; a 41st ends the loop in
    // too_many_symbolic_link_levels.
    for (int hop = 0; hop <= most_links; ++hop) {
        std::error_code status_error;
        const auto status = std::filesystem::symlink_status(file, status_error);
        // A path that cannot be examined, such as a missing file, is returned as is, so a target
        // that does not exist yet still resolves.
        if (status_error || !std::filesystem::is_symlink(status)) return file;
        std::filesystem::path next = std::filesystem::read_symlink(file, error);
        if (error) {
            error = os_error(error.value());
            return file;
        }
        file = next.is_absolute() ? next : file.parent_path() / next;
    }
    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return file;
}

}  // namespace harness
