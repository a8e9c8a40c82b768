// POSIX: no attribute console; the home directory from $HOME or the password database.
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/console_platform.h"

namespace harness::platform {

// Null means POSIX has no attribute console, so colour cannot be set through text attributes here.
std::unique_ptr<ConsoleHost> make_console_host() { return nullptr; }

std::optional<std::filesystem::path> home_directory(const settings::Lookup& environment) {
    // An unset or empty HOME falls through to the password database instead of giving an empty
    // path.
    if (auto home = environment("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home);
    }
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it gives no limit; a 16384-byte buffer is used then.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    // Any lookup error, a missing entry for the user or an empty home field gives no directory.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result || !result->pw_dir ||
        result->pw_dir[0] == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(result->pw_dir);
}

}  // namespace harness::platform
