#include "harness/atomic_file.h"

#include "harness/error.h"

namespace harness {

std::filesystem::path resolve_links(const std::filesystem::path& target, std::error_code& error) {
    // The limit of links that the POSIX systems follow in one path (SYMLOOP_MAX on Linux).
    constexpr int most_links = 40;
    error.clear();
    std::filesystem::path file = target;
    for (int hop = 0; hop <= most_links; ++hop) {
        std::error_code status_error;
        const auto status = std::filesystem::symlink_status(file, status_error);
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
